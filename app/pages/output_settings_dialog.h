// "Archive and MQTT": the dialog of the page outputs. OK keeps the choices only when they can be
// used: an archive needs a file, MQTT a URL of the form mqtt[s]://HOST[:PORT][/TOPIC] (and a client
// certificate its key). With them, the window in which a page heard again is shown once.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "app/pages/output_settings.h"

class OutputSettingsDialog final : public QDialog {
    Q_OBJECT

  public:
    OutputSettingsDialog(const WindowOutputSettings& settings, QWidget* parent = nullptr);

    WindowOutputSettings settings() const;
    // OK: accepted when the choices can be used, or the reason shown in the dialog.
    void accept() override;
    QString problem() const { return problem_->text(); }

  private:
    void BrowseClick();
    void ShowEnabled();

    QCheckBox* archive_;
    QLineEdit* archivePath_;
    QCheckBox* mqtt_;
    QLineEdit* mqttUrl_;
    QLineEdit* mqttUser_;
    QLineEdit* mqttPasswordFile_;
    QLineEdit* mqttCaFile_;
    QLineEdit* mqttCertFile_;
    QLineEdit* mqttKeyFile_;
    QLineEdit* mqttDiscoveryPrefix_;
    QLineEdit* station_;
    QSpinBox* dedupeSeconds_;
    QLabel* problem_;
};
