// Names for RICs ("1234567" is "Fire brigade north"), with each RIC's colour and charset, and the
// program-wide charset: given in the pages table, shown beside the RIC, matched by its filter, and
// kept in the user's settings, each change written at once. The entries are an AliasBook, the one
// the command-line tool and the page stages read; the run session gets a copy of it at Start and
// after each change (PageText), so the worker thread never reads what the window is editing.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "common/alias_book.h"
#include "session/alias_charset_stage.h"

class Aliases final : public QObject {
    Q_OBJECT

  public:
    // Reads the entries stored in the settings.
    explicit Aliases(QObject* parent = nullptr);

    // "" for a RIC without a name.
    QString name(std::int32_t ric) const;
    // Surrounding blanks are dropped; an empty name removes the alias.
    void SetName(std::int32_t ric, const QString& name);
    // The RIC's charset code; "" for the program-wide one.
    QString charset(std::int32_t ric) const;
    // A code NationalCharsets() lists, or "" for the program-wide one; false for any other.
    bool SetCharset(std::int32_t ric, const QString& code);
    // Every name, by RIC.
    std::map<std::int32_t, QString> names() const;
    const AliasBook& book() const { return book_; }

    // The program-wide charset code; "" for the text as received.
    QString programCharset() const { return QString::fromStdString(programCharset_); }
    bool SetProgramCharset(const QString& code);

    // The entries of an alias CSV file added (each replacing its RIC's); the sentence saying what
    // is wrong with the file when nothing was added.
    std::optional<QString> ImportCsv(const QByteArray& csv);
    QByteArray ExportCsv() const;

    // A copy of the book and the program-wide charset for the run session's page stage.
    std::shared_ptr<const PageTextSettings> PageText() const;

  signals:
    void changed(std::int32_t ric);
    // Any change the pages' reading depends on: a name, a charset, the program's charset.
    void pageTextChanged();

  private:
    void Save() const;
    void Changed(std::int32_t ric);

    AliasBook book_;
    std::string programCharset_;
};
