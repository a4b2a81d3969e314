#include "fasta/trackoutput.h"

#include "fasta/spoolfile.h"

namespace {

std::string Quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) q += c == '"' ? '\'' : c;
    return q + "\"";
}

}  // namespace

std::string TrackLine(const std::string& name, const std::string& description) {
    return "track type=bedGraph name=" + Quoted(name) + " description=" + Quoted(description) + "\n";
}

void OpenTracks(TrackOutput& t, const char* program, const std::string& path,
                const std::vector<std::string>& headers) {
    t.program = program;
    t.headers = headers;
    OpenOutput(t.out, program, path);
    WriteOutput(t.out, headers[0].data(), headers[0].size());
    t.spools.assign(headers.size(), nullptr);
    for (size_t q = 1; q < headers.size(); ++q) t.spools[q] = OpenSpool(program);
}

void WriteTrack(TrackOutput& t, size_t q, const std::string& text) {
    if (q == 0)
        WriteOutput(t.out, text.data(), text.size());
    else
        WriteSpool(t.program, t.spools[q], text.data(), text.size());
}

void FinishTracks(TrackOutput& t) {
    for (size_t q = 1; q < t.spools.size(); ++q) {
        WriteOutput(t.out, t.headers[q].data(), t.headers[q].size());
        DrainSpool(t.program, t.spools[q], t.out);
        t.spools[q] = nullptr;
    }
    CommitOutput(t.out);
}
