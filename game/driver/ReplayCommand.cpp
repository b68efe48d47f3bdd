#include "driver/ReplayCommand.hpp"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "model/Record.hpp"

namespace zen {

namespace {

bool readRecordText(const std::string& path, std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        error = "cannot read the record: no such file";
        return false;
    }
    if (!fs::is_regular_file(st)) {
        error = "cannot read the record: not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the record: the file does not open";
        return false;
    }
    // At most one byte more than a record may hold: enough to tell it is too large, even
    // for a file that grows while it is read.
    text.resize(model::kMaxRecordBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) {
        error = "cannot read the record: a read error";
        return false;
    }
    return true;
}

}  // namespace

std::string replayRecordFile(const std::string& path, bool& ok) {
    model::Verdict verdict;
    std::string text;
    if (readRecordText(path, text, verdict.error)) {
        if (const auto record = model::decodeRecord(text, verdict.error)) verdict = model::verifyRecord(*record);
    }
    ok = verdict.ok;
    return model::verdictJson(verdict);
}

}  // namespace zen
