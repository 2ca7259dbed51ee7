#include "session/alias_charset_stage.h"

#include "common/national_charset.h"

bool CarriesCharacters(const PageRecord& page) {
    if (page.protocol == Protocol::kFlex) return page.type == "Alphanumeric";
    // Function 0 is the numeric page; the others carry 7-bit characters when they carry text.
    return page.function != 0;
}

void AliasCharsetStage::Accept(const PageRecord& page) {
    next_.Accept(Read(page));
}

void AliasCharsetStage::AcceptRepeat(const PageRecord& copy, const PageRepeat& repeat) {
    next_.AcceptRepeat(Read(copy), repeat);
}

PageRecord AliasCharsetStage::Read(const PageRecord& page) {
    const std::shared_ptr<const PageTextSettings> settings = settings_.load();
    if (!settings) return page;
    PageRecord named = page;
    const AliasEntry* entry = settings->aliases.Find(page.ric);
    if (entry != nullptr) named.alias = entry->name;
    const std::string& code =
        entry != nullptr && !entry->charset.empty() ? entry->charset : settings->charset;
    const NationalCharset* charset = FindCharset(code);
    if (charset != nullptr && !charset->pairs.empty() && CarriesCharacters(page)) {
        shown_ = ToUnicode(*charset, page.text);
        named.charset = charset->code;
        named.receivedText = page.text;
        named.text = shown_;
    }
    return named;
}
