// Names for RICs ("1234567" is "Fire brigade north"): given in the pages table, shown beside the
// RIC, matched by its filter, and kept in the user's settings, each change written at once.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>

class Aliases final : public QObject {
    Q_OBJECT

  public:
    // Reads the names stored in the settings.
    explicit Aliases(QObject* parent = nullptr);

    // "" for a RIC without a name.
    QString name(std::int32_t ric) const;
    // Surrounding blanks are dropped; an empty name removes the alias.
    void SetName(std::int32_t ric, const QString& name);
    const std::map<std::int32_t, QString>& names() const { return names_; }

  signals:
    void changed(std::int32_t ric);

  private:
    void Save() const;

    std::map<std::int32_t, QString> names_;
};
