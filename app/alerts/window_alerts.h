// The window's alert rules: read from the rules file in the settings folder at start and given to
// the run session's alert stage, edited in View > Alert rules, and the two actions only a window
// has: a sound and a desktop notification, done on the GUI thread whatever thread decoded the page.
// A rule's command or webhook that fails is said on the GUI thread too, while decoding goes on.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "alerts/alert_rule.h"
#include "alerts/alert_stage.h"
#include "common/alias_book.h"
#include "outputs/archived_page.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

class WindowAlerts final : public QObject {
    Q_OBJECT

  public:
    using SelectedPage = std::function<std::optional<ArchivedPage>()>;

    // `rulesPath`: the rules file; `selected`: the pages table's selected page, for the editor's
    // test.
    WindowAlerts(QWidget& window, QMenu& viewMenu, AlertStage& stage, QString rulesPath,
                 SelectedPage selected);
    ~WindowAlerts() override;

    // rules.json beside the user's settings.
    static QString DefaultRulesPath();

    // Opens the editor; OK saves the rules to the file and gives them to the stage.
    void AlertRules1Click();
    void SetAliases(AliasBook aliases);
    const std::vector<AlertRule>& rules() const { return rules_; }
    // Why the rules file was refused at start, or the editor's rules could not be saved.
    const QString& problem() const { return problem_; }
    // The refusal at start as the window's box says it, naming the file and the fault; empty
    // when the rules file was read or there was none.
    QString RefusalSentence() const;
    // The sounds and notifications done so far.
    int sounds() const { return sounds_; }
    int notifications() const { return notifications_; }
    QAction* AlertRules1;

  signals:
    // A desktop notification, as shown (for the tests and a window without a tray).
    void notified(const QString& title, const QString& text);
    // A rule's command or webhook failed, in one sentence; on the GUI thread.
    void failed(const QString& sentence);
    // The editor's rules were saved and now apply.
    void rulesApplied();

  private:
    void Act(bool sound, bool notify, const QString& title, const QString& text);

    QWidget& window_;
    AlertStage& stage_;
    QString rulesPath_;
    SelectedPage selected_;
    AliasBook aliases_;
    std::vector<AlertRule> rules_;
    QString problem_;
    bool refusedAtStart_ = false;
    QSystemTrayIcon* tray_ = nullptr;
    int sounds_ = 0;
    int notifications_ = 0;
};
