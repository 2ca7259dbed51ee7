#include "app/pages/output_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "outputs/mqtt_url.h"

OutputSettingsDialog::OutputSettingsDialog(const WindowOutputSettings& settings, QWidget* parent)
    : QDialog(parent) {
    setObjectName("WindowOutputSettings");
    setWindowTitle("Archive and MQTT");

    archive_ = new QCheckBox("Keep every page in the &archive", this);
    archive_->setObjectName("ArchiveOn");
    archive_->setChecked(settings.archive);
    archivePath_ = new QLineEdit(settings.archivePath, this);
    archivePath_->setObjectName("ArchivePath");
    auto* browse = new QPushButton("&Browse\u2026", this);
    auto* archiveRow = new QHBoxLayout;
    archiveRow->addWidget(archivePath_, 1);
    archiveRow->addWidget(browse);

    mqtt_ = new QCheckBox("Publish every page to an &MQTT broker", this);
    mqtt_->setObjectName("MqttOn");
    mqtt_->setChecked(settings.mqtt);
    mqttUrl_ = new QLineEdit(settings.mqttUrl, this);
    mqttUrl_->setObjectName("MqttUrl");
    mqttUrl_->setPlaceholderText("mqtt://localhost:1883/pelorand/pages");

    problem_ = new QLabel(this);
    problem_->setObjectName("OutputProblem");
    problem_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* form = new QFormLayout;
    form->addRow(archive_);
    form->addRow("File:", archiveRow);
    form->addRow(mqtt_);
    form->addRow("URL:", mqttUrl_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    resize(520, sizeHint().height());

    connect(browse, &QPushButton::clicked, this, &OutputSettingsDialog::BrowseClick);
    connect(archive_, &QCheckBox::toggled, this, &OutputSettingsDialog::ShowEnabled);
    connect(mqtt_, &QCheckBox::toggled, this, &OutputSettingsDialog::ShowEnabled);
    connect(buttons, &QDialogButtonBox::accepted, this, &OutputSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OutputSettingsDialog::reject);
    ShowEnabled();
}

WindowOutputSettings OutputSettingsDialog::settings() const {
    return {archive_->isChecked(), archivePath_->text().trimmed(), mqtt_->isChecked(),
            mqttUrl_->text().trimmed()};
}

void OutputSettingsDialog::accept() {
    const WindowOutputSettings chosen = settings();
    if (chosen.archive && chosen.archivePath.isEmpty()) {
        problem_->setText("Choose the archive's file, or turn the archive off.");
        return;
    }
    if (chosen.mqtt) {
        std::string reason;
        if (!MqttUrl::Parse(chosen.mqttUrl.toStdString(), reason)) {
            problem_->setText("This MQTT URL cannot be used: " + QString::fromStdString(reason) +
                              ".");
            return;
        }
    }
    problem_->clear();
    QDialog::accept();
}

void OutputSettingsDialog::BrowseClick() {
    const QString path =
        QFileDialog::getSaveFileName(this, "Archive file", archivePath_->text(),
                                     "SQLite archives (*.sqlite *.db);;All files (*)", nullptr,
                                     QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty()) archivePath_->setText(path);
}

void OutputSettingsDialog::ShowEnabled() {
    archivePath_->setEnabled(archive_->isChecked());
    mqttUrl_->setEnabled(mqtt_->isChecked());
}
