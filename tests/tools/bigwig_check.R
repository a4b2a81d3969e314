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
  levels <- 0
  for (key in unique(paste(z$V2, z$V4, z$V5))) {
    rows <- z[paste(z$V2, z$V4, z$V5) == key, ]
    r <- as.numeric(rows$V4[1]); nb <- as.integer(rows$V5[1])
    which <- GRanges(rows$V2[1], IRanges(1, nb * r))
    for (k in list(c("mean", 6), c("min", 7), c("max", 8), c("coverage", 9))) {
      s <- score(summary(BigWigFile(path), which, size = nb, type = k[1], defaultValue = NA)[[1]])
      w <- as.numeric(rows[[paste0("V", k[2])]])
      if (k[1] == "coverage") s[is.na(s)] <- 0
      ok <- (is.na(s) == is.na(w)) & (is.na(w) | abs(s - w) <= 1e-5 * pmax(abs(w), 1e-30))
      if (!all(ok)) bad <- c(bad, paste0(path, " ", rows$V2[1], ": rtracklayer's ", k[1], " over bins of ", r,
                                         " bases differs from the data's"))
    }
    levels <- levels + 1
  }
  cat(sprintf("%s: rtracklayer reads %d intervals; %d zoom bin sets agree\n", basename(path), nrow(got), levels))
}
if (length(bad) > 0) {
  cat(unique(bad), sep = "\n")
  quit(status = 1)
}
