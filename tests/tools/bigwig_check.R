# Reads bigWig files with rtracklayer and holds them against the expected intervals and zoom
# bin summaries that bigwig_check.py writes. Usage: Rscript bigwig_check.R BW EXPECT [BW EXPECT ...]
suppressPackageStartupMessages(library(rtracklayer))
args <- commandArgs(trailingOnly = TRUE)
bad <- character(0)
for (j in seq(1, length(args), by = 2)) {
  path <- args[j]
  e <- read.delim(args[j + 1], header = FALSE, sep = "\t", colClasses = "character", fill = TRUE,
                  col.names = paste0("V", 1:9))
  iv <- e[e$V1 == "i", ]
  gr <- import(BigWigFile(path))
  # rtracklayer counts bases from 1, ends included.
  got <- data.frame(chrom = as.character(seqnames(gr)), start = start(gr) - 1, end = end(gr), value = score(gr))
  want <- data.frame(chrom = iv$V2, start = as.numeric(iv$V3), end = as.numeric(iv$V4), value = as.numeric(iv$V5))
  got <- got[order(got$chrom, got$start), ]
  want <- want[order(want$chrom, want$start), ]
  if (nrow(got) != nrow(want) || any(got$chrom != want$chrom) || any(got$start != want$start) ||
      any(got$end != want$end) || any(got$value != want$value))
    bad <- c(bad, paste0(path, ": rtracklayer's intervals differ from the bedGraph's"))
  z <- e[e$V1 == "z", ]
  # One summary call per level and kind over every chromosome's bins of that level's width.
  levels <- unique(z$V4)
  for (r in levels) {
    rows <- z[z$V4 == r, ]
    chroms <- unique(rows$V2)
    nb <- as.integer(rows$V5[match(chroms, rows$V2)])
    which <- GRanges(chroms, IRanges(1, nb * as.numeric(r)))
    for (k in list(c("mean", 6), c("min", 7), c("max", 8), c("coverage", 9))) {
      s <- unlist(lapply(summary(BigWigFile(path), which, size = nb, type = k[1], defaultValue = NA), score))
      w <- as.numeric(rows[[paste0("V", k[2])]])
      if (k[1] == "coverage") s[is.na(s)] <- 0
      ok <- length(s) == length(w) && all((is.na(s) == is.na(w)) & (is.na(w) | abs(s - w) <= 1e-5 * pmax(abs(w), 1e-30)))
      if (!ok) bad <- c(bad, paste0(path, ": rtracklayer's ", k[1], " over bins of ", r, " bases differs from the data's"))
    }
  }
  cat(sprintf("%s: rtracklayer reads %d intervals and the summaries over the bins of %d zoom levels\n",
              basename(path), nrow(got), length(levels)))
}
if (length(bad) > 0) {
  cat(unique(bad), sep = "\n")
  quit(status = 1)
}
