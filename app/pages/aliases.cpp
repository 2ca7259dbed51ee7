#include "app/pages/aliases.h"

#include "app/base/user_settings.h"

namespace {
constexpr auto kGroup = "aliases";
}

Aliases::Aliases(QObject* parent) : QObject(parent) {
    QSettings settings = PelorandSettings();
    settings.beginGroup(kGroup);
    for (const QString& key : settings.childKeys()) {
        bool number = false;
        const int ric = key.toInt(&number);
        const QString name = settings.value(key).toString().trimmed();
        if (number && !name.isEmpty()) names_[ric] = name;
    }
}

QString Aliases::name(std::int32_t ric) const {
    const auto found = names_.find(ric);
    return found != names_.end() ? found->second : QString();
}

void Aliases::SetName(std::int32_t ric, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed == this->name(ric)) return;
    if (trimmed.isEmpty()) {
        names_.erase(ric);
    } else {
        names_[ric] = trimmed;
    }
    Save();
    emit changed(ric);
}

void Aliases::Save() const {
    QSettings settings = PelorandSettings();
    settings.remove(kGroup);
    settings.beginGroup(kGroup);
    for (const auto& [ric, name] : names_) settings.setValue(QString::number(ric), name);
}
