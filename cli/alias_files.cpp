#include "cli/alias_files.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/alias_csv.h"

namespace {

// Far beyond any real alias list: a file this large is not one.
constexpr std::uintmax_t kMaxFileBytes = 16 * 1024 * 1024;

std::optional<std::string> ReadWhole(const std::string& path, std::string& text) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return "cannot read " + path + ": " +
               (error ? error.message() : std::string("it is not a regular file"));
    if (std::filesystem::file_size(path, error) > kMaxFileBytes)
        return "cannot read " + path + ": it is larger than 16 MiB";
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    if (!in) return "cannot read " + path + ": " + std::strerror(errno);
    text = whole.str();
    return std::nullopt;
}

std::optional<std::string> ReadBook(const std::string& path, AliasBook& book) {
    std::string text;
    if (auto problem = ReadWhole(path, text)) return problem;
    if (auto problem = ReadAliasesCsv(text, book)) {
        // After the path the sentence goes on in lower case, as the tool's other errors do.
        problem->front() =
            static_cast<char>(std::tolower(static_cast<unsigned char>(problem->front())));
        if (problem->ends_with('.')) problem->pop_back();
        return path + ": " + *problem;
    }
    return std::nullopt;
}

// Through a file beside it, renamed over it: a failed write leaves the old book whole.
std::optional<std::string> WriteBook(const std::string& path, const AliasBook& book) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << AliasesCsv(book);
        out.flush();
        if (!out) {
            const std::string reason = std::strerror(errno);
            std::remove(partial.c_str());
            return "cannot write " + path + ": " + reason;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (!error) return std::nullopt;
    std::remove(partial.c_str());
    return "cannot write " + path + ": " + error.message();
}

}  // namespace

std::optional<std::string> LoadAliasFile(const std::string& path, AliasBook& book) {
    return ReadBook(path, book);
}

std::optional<std::string> ImportAliases(const std::string& bookPath, const std::string& csvPath) {
    AliasBook book;
    std::error_code error;
    if (std::filesystem::exists(bookPath, error)) {
        if (auto problem = ReadBook(bookPath, book)) return problem;
    }
    if (auto problem = ReadBook(csvPath, book)) return problem;
    return WriteBook(bookPath, book);
}

std::optional<std::string> ExportAliases(const std::string& bookPath, const std::string& csvPath,
                                         std::ostream& out) {
    AliasBook book;
    if (auto problem = ReadBook(bookPath, book)) return problem;
    if (csvPath != "-") return WriteBook(csvPath, book);
    out << AliasesCsv(book);
    out.flush();
    if (!out) return std::string("cannot write the aliases to standard output");
    return std::nullopt;
}
