#include "app/alerts/window_alerts.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMetaObject>
#include <QSystemTrayIcon>
#include <QWidget>

#include "alerts/rules_file.h"
#include "app/alerts/rules_dialog.h"
#include "app/base/user_settings.h"

QString WindowAlerts::DefaultRulesPath() {
    return QFileInfo(PelorandSettings().fileName()).absolutePath() + "/rules.json";
}

WindowAlerts::WindowAlerts(QWidget& window, QMenu& viewMenu, AlertStage& stage, QString rulesPath,
                           SelectedPage selected)
    : window_(window),
      stage_(stage),
      rulesPath_(std::move(rulesPath)),
      selected_(std::move(selected)) {
    AlertRules1 = viewMenu.addAction("A&lert rules\u2026");
    AlertRules1->setObjectName("AlertRules1");
    connect(AlertRules1, &QAction::triggered, this, &WindowAlerts::AlertRules1Click);
    // On the decoding thread: only the words are copied, and the rest is the GUI thread's.
    stage_.SetWindowActions([this](const AlertRule& rule, const PageRecord& page) {
        const QString title = QString::fromStdString(rule.name);
        const QString text =
            QString::number(page.ric) + ": " +
            QString::fromLatin1(page.text.data(), static_cast<qsizetype>(page.text.size()));
        QMetaObject::invokeMethod(
            this,
            [this, sound = rule.sound, notify = rule.notify, title, text] {
                Act(sound, notify, title, text);
            },
            Qt::QueuedConnection);
    });
    stage_.SetTroubleReport([this](const std::string& sentence) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(sentence)] { emit failed(text); },
            Qt::QueuedConnection);
    });
    if (QFileInfo::exists(rulesPath_)) {
        std::string problem;
        if (auto rules = LoadRules(rulesPath_.toStdString(), problem)) {
            rules_ = std::move(*rules);
            stage_.SetRules(rules_);
        } else {
            problem_ = QString::fromStdString(problem);
            refusedAtStart_ = true;
        }
    }
}

WindowAlerts::~WindowAlerts() {
    stage_.SetWindowActions(nullptr);
    stage_.SetTroubleReport(nullptr);
}

QString WindowAlerts::RefusalSentence() const {
    if (!refusedAtStart_) return {};
    QString sentence = problem_;
    if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
    return sentence + ". Pages are decoded without alert rules until the file is mended.";
}

void WindowAlerts::SetAliases(AliasBook aliases) {
    aliases_ = aliases;
    stage_.SetAliases(std::move(aliases));
}

void WindowAlerts::AlertRules1Click() {
    RulesDialog dialog(rules_, aliases_, selected_, &window_);
    if (dialog.exec() != QDialog::Accepted) return;
    if (auto failure = SaveRules(rulesPath_.toStdString(), dialog.kept())) {
        problem_ = QString::fromStdString(*failure);
        return;
    }
    problem_.clear();
    refusedAtStart_ = false;
    rules_ = dialog.kept();
    stage_.SetRules(rules_);
    emit rulesApplied();
}

void WindowAlerts::Act(bool sound, bool notify, const QString& title, const QString& text) {
    if (sound) {
        ++sounds_;
        QApplication::beep();
    }
    if (!notify) return;
    ++notifications_;
    if (tray_ == nullptr && QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(window_.windowIcon(), this);
        tray_->show();
    }
    if (tray_ != nullptr) tray_->showMessage(title, text);
    emit notified(title, text);
}
