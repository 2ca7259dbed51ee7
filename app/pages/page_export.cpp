#include "app/pages/page_export.h"

#include <QSaveFile>
#include <cstdio>

#include "app/pages/aliases.h"
#include "decoder/page_format.h"
#include "decoder/page_json.h"

namespace {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted += '"';
}

// Whatever the user's locale: a point, as in the JSON record, and as safe from a hostile archive.
std::string Seconds(double position) {
    return PositionNumber(position).value_or("");
}

// An alias may hold any character: written as UTF-16 escapes above ASCII, as JSON allows.
std::string JsonText(const QString& text) {
    std::string json = "\"";
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'"' || unit == u'\\') {
            json += '\\';
            json += static_cast<char>(unit);
        } else if (unit < 0x20 || unit > 0x7E) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
            json += escape;
        } else {
            json += static_cast<char>(unit);
        }
    }
    return json += '"';
}

}  // namespace

std::string PagesCsv(const std::vector<const ArchivedPage*>& pages, const Aliases& aliases) {
    // The FLEX fields come after those a POCSAG page has, and the radio channel's frequency (in
    // Hz) after them, so that a reader of the older columns finds them where they were; they are
    // empty for a page that has none.
    std::string csv =
        "time,position,baud,ric,alias,function,type,text,corrected_bits,damaged,protocol,mode,"
        "capcode,cycle,frame,group,incomplete,frequency\r\n";
    for (const ArchivedPage* page : pages) {
        const bool flex = page->protocol == Protocol::kFlex;
        const auto flexNumber = [flex](std::int32_t value) {
            return flex && value >= 0 ? std::to_string(value) : std::string();
        };
        const std::string fields[] = {
            IsoTimestamp(page->Record().received),
            Seconds(page->position),
            std::to_string(page->bitRate),
            std::to_string(page->ric),
            aliases.name(page->ric).toStdString(),
            std::to_string(page->function),
            page->type,
            page->text,
            std::to_string(page->correctedBits),
            page->damaged ? "1" : "0",
            flex ? "flex" : "pocsag",
            flex ? page->mode : std::string(),
            flex ? CapcodeText(page->ric) : std::string(),
            flexNumber(page->cycle),
            flexNumber(page->frame),
            flex && page->group != 0 ? CapcodeText(page->group) : std::string(),
            flex ? (page->incomplete ? "1" : "0") : "",
            page->frequencyHz > 0 ? std::to_string(page->frequencyHz) : std::string()};
        bool first = true;
        for (const std::string& field : fields) {
            if (!first) csv += ',';
            first = false;
            csv += CsvField(field);
        }
        csv += "\r\n";
    }
    return csv;
}

std::string PagesJson(const std::vector<const ArchivedPage*>& pages, const Aliases& aliases) {
    std::string json = "[";
    for (const ArchivedPage* page : pages) {
        const QString alias = aliases.name(page->ric);
        const std::string record = alias.isEmpty()
                                       ? PageJson(page->Record())
                                       : PageJson(page->Record(), {{"alias", JsonText(alias)}});
        json += (json.size() > 1 ? ",\n" : "\n") + record;
    }
    return json += "\n]\n";
}

std::optional<QString> WriteExport(const QString& path, const std::string& contents) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(contents.data(), static_cast<qint64>(contents.size())) !=
            static_cast<qint64>(contents.size()) ||
        !file.commit()) {
        return "Cannot write " + path + ": " + file.errorString() + ".";
    }
    return std::nullopt;
}
