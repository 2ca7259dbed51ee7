#include "app/pages/aliases.h"

#include "app/base/user_settings.h"
#include "common/alias_csv.h"
#include "common/national_charset.h"

namespace {
// The names where they always were; what came with the alias book beside them, so that an older
// Pelorand still reads the names.
constexpr auto kGroup = "aliases";
constexpr auto kDetailsGroup = "aliasDetails";
constexpr auto kProgramCharset = "charset";

bool KnownCharset(const std::string& code) {
    return code.empty() || FindCharset(code) != nullptr;
}

bool Empty(const AliasEntry& entry) {
    return entry == AliasEntry{};
}
}  // namespace

Aliases::Aliases(QObject* parent) : QObject(parent) {
    QSettings settings = PelorandSettings();
    settings.beginGroup(kGroup);
    for (const QString& key : settings.childKeys()) {
        bool number = false;
        const int ric = key.toInt(&number);
        const QString name = settings.value(key).toString().trimmed();
        if (number && !name.isEmpty()) book_.Set(ric, {name.toStdString(), "", "", false});
    }
    settings.endGroup();
    settings.beginGroup(kDetailsGroup);
    for (const QString& key : settings.childKeys()) {
        bool number = false;
        const int ric = key.toInt(&number);
        const QStringList details = settings.value(key).toStringList();
        if (!number || details.size() != 3) continue;
        AliasEntry entry = book_.Find(ric) != nullptr ? *book_.Find(ric) : AliasEntry{};
        entry.colour = details[0].toStdString();
        entry.charset = details[1].toStdString();
        entry.announce = details[2] == "1";
        if (!KnownCharset(entry.charset)) entry.charset.clear();
        if (!Empty(entry)) book_.Set(ric, entry);
    }
    settings.endGroup();
    const std::string program = settings.value(kProgramCharset).toString().toStdString();
    if (KnownCharset(program)) programCharset_ = program;
}

QString Aliases::name(std::int32_t ric) const {
    return QString::fromStdString(book_.Name(ric));
}

std::map<std::int32_t, QString> Aliases::names() const {
    std::map<std::int32_t, QString> names;
    for (const auto& [ric, entry] : book_.entries()) {
        if (!entry.name.empty()) names[ric] = QString::fromStdString(entry.name);
    }
    return names;
}

void Aliases::SetName(std::int32_t ric, const QString& name) {
    const std::string trimmed = name.trimmed().toStdString();
    if (trimmed == book_.Name(ric)) return;
    AliasEntry entry = book_.Find(ric) != nullptr ? *book_.Find(ric) : AliasEntry{};
    entry.name = trimmed;
    if (Empty(entry)) {
        book_.Remove(ric);
    } else {
        book_.Set(ric, entry);
    }
    Changed(ric);
}

QString Aliases::charset(std::int32_t ric) const {
    const AliasEntry* entry = book_.Find(ric);
    return entry != nullptr ? QString::fromStdString(entry->charset) : QString();
}

bool Aliases::SetCharset(std::int32_t ric, const QString& code) {
    const std::string chosen = code.toStdString();
    if (!KnownCharset(chosen)) return false;
    AliasEntry entry = book_.Find(ric) != nullptr ? *book_.Find(ric) : AliasEntry{};
    if (entry.charset == chosen) return true;
    entry.charset = chosen;
    if (Empty(entry)) {
        book_.Remove(ric);
    } else {
        book_.Set(ric, entry);
    }
    Changed(ric);
    return true;
}

bool Aliases::SetProgramCharset(const QString& code) {
    const std::string chosen = code.toStdString();
    if (!KnownCharset(chosen)) return false;
    if (chosen == programCharset_) return true;
    programCharset_ = chosen;
    PelorandSettings().setValue(kProgramCharset, code);
    emit pageTextChanged();
    return true;
}

std::optional<QString> Aliases::ImportCsv(const QByteArray& csv) {
    AliasBook read = book_;
    if (auto problem = ReadAliasesCsv(std::string_view(csv.constData(), csv.size()), read))
        return QString::fromStdString(*problem);
    const AliasBook before = book_;
    book_ = std::move(read);
    Save();
    for (const auto& [ric, entry] : book_.entries()) {
        const AliasEntry* was = before.Find(ric);
        if (was == nullptr || !(*was == entry)) emit changed(ric);
    }
    emit pageTextChanged();
    return std::nullopt;
}

QByteArray Aliases::ExportCsv() const {
    return QByteArray::fromStdString(AliasesCsv(book_));
}

std::shared_ptr<const PageTextSettings> Aliases::PageText() const {
    return std::make_shared<const PageTextSettings>(PageTextSettings{book_, programCharset_});
}

void Aliases::Changed(std::int32_t ric) {
    Save();
    emit changed(ric);
    emit pageTextChanged();
}

void Aliases::Save() const {
    QSettings settings = PelorandSettings();
    settings.remove(kGroup);
    settings.remove(kDetailsGroup);
    settings.beginGroup(kGroup);
    for (const auto& [ric, entry] : book_.entries()) {
        if (!entry.name.empty())
            settings.setValue(QString::number(ric), QString::fromStdString(entry.name));
    }
    settings.endGroup();
    settings.beginGroup(kDetailsGroup);
    for (const auto& [ric, entry] : book_.entries()) {
        if (entry.colour.empty() && entry.charset.empty() && !entry.announce) continue;
        settings.setValue(QString::number(ric), QStringList{QString::fromStdString(entry.colour),
                                                            QString::fromStdString(entry.charset),
                                                            entry.announce ? "1" : "0"});
    }
}
