#include "app/pages/output_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/station_name.h"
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
    const auto line = [this](const QString& text, const char* name, const QString& placeholder) {
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    mqttUser_ = line(settings.mqttUser, "MqttUser", "no login");
    mqttPasswordFile_ = line(settings.mqttPasswordFile, "MqttPasswordFile",
                             "its first line; or the variable PELORAND_MQTT_PASSWORD");
    mqttCaFile_ = line(settings.mqttCaFile, "MqttCaFile", "mqtts: the system's CA store");
    mqttCertFile_ = line(settings.mqttCertFile, "MqttCertFile", "mqtts: none");
    mqttKeyFile_ = line(settings.mqttKeyFile, "MqttKeyFile", "the certificate's key");
    mqttDiscoveryPrefix_ =
        line(settings.mqttDiscoveryPrefix, "MqttDiscoveryPrefix", "no Home Assistant discovery");
    station_ = line(settings.station, "Station",
                    QString::fromStdString(DefaultStationName()) + " (the host's name)");
    dedupeSeconds_ = new QSpinBox(this);
    dedupeSeconds_->setObjectName("DedupeSeconds");
    dedupeSeconds_->setRange(0, 86400);
    dedupeSeconds_->setSuffix(" s");
    dedupeSeconds_->setSpecialValueText("off: every copy");
    dedupeSeconds_->setValue(settings.dedupeSeconds);

    problem_ = new QLabel(this);
    problem_->setObjectName("OutputProblem");
    problem_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* form = new QFormLayout;
    form->addRow(archive_);
    form->addRow("File:", archiveRow);
    form->addRow(mqtt_);
    form->addRow("URL:", mqttUrl_);
    form->addRow("User:", mqttUser_);
    form->addRow("Password file:", mqttPasswordFile_);
    form->addRow("CA file:", mqttCaFile_);
    form->addRow("Client certificate:", mqttCertFile_);
    form->addRow("Its key:", mqttKeyFile_);
    form->addRow("Discovery prefix:", mqttDiscoveryPrefix_);
    form->addRow("Show a page heard again within (checked decoders):", dedupeSeconds_);
    form->addRow("Station's name:", station_);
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
    WindowOutputSettings chosen;
    chosen.archive = archive_->isChecked();
    chosen.archivePath = archivePath_->text().trimmed();
    chosen.mqtt = mqtt_->isChecked();
    chosen.mqttUrl = mqttUrl_->text().trimmed();
    chosen.mqttUser = mqttUser_->text().trimmed();
    chosen.mqttPasswordFile = mqttPasswordFile_->text().trimmed();
    chosen.mqttCaFile = mqttCaFile_->text().trimmed();
    chosen.mqttCertFile = mqttCertFile_->text().trimmed();
    chosen.mqttKeyFile = mqttKeyFile_->text().trimmed();
    chosen.mqttDiscoveryPrefix = mqttDiscoveryPrefix_->text().trimmed();
    chosen.dedupeSeconds = dedupeSeconds_->value();
    chosen.station = station_->text().trimmed();
    return chosen;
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
        if (chosen.mqttCertFile.isEmpty() != chosen.mqttKeyFile.isEmpty()) {
            problem_->setText("A client certificate needs its key, and a key its certificate.");
            return;
        }
        if (!chosen.mqttDiscoveryPrefix.isEmpty() &&
            !MqttUrl::Parse("mqtt://h/" + chosen.mqttDiscoveryPrefix.toStdString(), reason)) {
            problem_->setText(
                "This discovery prefix cannot be used: " + QString::fromStdString(reason) + ".");
            return;
        }
    }
    if (!chosen.station.isEmpty()) {
        if (const auto problem = StationNameProblem(chosen.station.toStdString())) {
            problem_->setText(
                "This station's name cannot be used: " + QString::fromStdString(*problem) + ".");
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
    for (QLineEdit* edit : {mqttUrl_, mqttUser_, mqttPasswordFile_, mqttCaFile_, mqttCertFile_,
                            mqttKeyFile_, mqttDiscoveryPrefix_})
        edit->setEnabled(mqtt_->isChecked());
}
