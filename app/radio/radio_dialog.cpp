#include "app/radio/radio_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QLineEdit* Line(QWidget* parent, const char* name, const QString& text,
                const QString& placeholder = QString()) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

}  // namespace

RadioDialog::RadioDialog(const RadioSettings& settings, QWidget* parent) : QDialog(parent) {
    setObjectName("RadioDialog");
    setWindowTitle("Radio");

    source_ = new QComboBox(this);
    source_->setObjectName("RadioSource");
    source_->addItems({"IQ file", "rtl_tcp server", "RTL-SDR dongle"});
    source_->setCurrentIndex(static_cast<int>(settings.source));
    iqFile_ = Line(this, "RadioIqFile", settings.iqFile, "capture.cu8");
    auto* browse = new QPushButton("&Browse\u2026", this);
    browse->setObjectName("RadioBrowse");
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(iqFile_, 1);
    fileRow->addWidget(browse);
    iqFormat_ = new QComboBox(this);
    iqFormat_->setObjectName("RadioIqFormat");
    iqFormat_->addItem("from the name (.wav), else cu8", QString());
    for (const char* format : {"cu8", "cs8", "cs16", "cf32", "wav"})
        iqFormat_->addItem(format, QString(format));
    iqFormat_->setCurrentIndex(std::max(0, iqFormat_->findData(settings.iqFormat)));
    rtlTcp_ = Line(this, "RadioRtlTcp", settings.rtlTcp, "127.0.0.1:1234");
    dongle_ = Line(this, "RadioDongle", settings.dongle, "the first; or its index or serial");
    center_ = Line(this, "RadioCenter", settings.center, "466.05M");
    sampleRate_ = Line(this, "RadioSampleRate", settings.sampleRate, "2.4M; a WAV file's own");
    gain_ = Line(this, "RadioGain", settings.gain, "auto, or dB");
    ppm_ = new QSpinBox(this);
    ppm_->setObjectName("RadioPpm");
    ppm_->setRange(-1000, 1000);
    ppm_->setSuffix(" ppm");
    ppm_->setValue(settings.ppm);

    all_ = new QRadioButton("&All channels of the band, every", this);
    all_->setObjectName("RadioAllChannels");
    raster_ = new QComboBox(this);
    raster_->setObjectName("RadioRaster");
    raster_->setEditable(true);
    raster_->addItems({"25k", "12.5k"});
    raster_->setCurrentText(settings.raster);
    listed_ = new QRadioButton("&These channels, one a line, each with its name:", this);
    listed_->setObjectName("RadioListedChannels");
    (settings.allChannels ? all_ : listed_)->setChecked(true);
    channels_ = new QPlainTextEdit(settings.channels.join('\n'), this);
    channels_->setObjectName("RadioChannels");
    channels_->setPlaceholderText("466.075M Fire brigade\n466.2375M");
    auto* allRow = new QHBoxLayout;
    allRow->addWidget(all_);
    allRow->addWidget(raster_);
    allRow->addStretch(1);

    problem_ = new QLabel(this);
    problem_->setObjectName("RadioProblem");
    problem_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* form = new QFormLayout;
    form->addRow("&Source:", source_);
    form->addRow("IQ &file:", fileRow);
    form->addRow("IQ f&ormat:", iqFormat_);
    form->addRow("&rtl_tcp:", rtlTcp_);
    form->addRow("&Dongle:", dongle_);
    form->addRow("&Centre:", center_);
    form->addRow("Sample ra&te:", sampleRate_);
    form->addRow("&Gain:", gain_);
    form->addRow("&Correction:", ppm_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(allRow);
    layout->addWidget(listed_);
    layout->addWidget(channels_, 1);
    layout->addWidget(problem_);
    layout->addWidget(buttons);

    connect(source_, &QComboBox::currentIndexChanged, this, &RadioDialog::ShowSource);
    connect(all_, &QRadioButton::toggled, this, [this](bool all) {
        raster_->setEnabled(all);
        channels_->setEnabled(!all);
    });
    raster_->setEnabled(settings.allChannels);
    channels_->setEnabled(!settings.allChannels);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(
            this, "Open IQ file", iqFile_->text(),
            "IQ files (*.cu8 *.cs8 *.cs16 *.cf32 *.raw *.bin *.wav);;All files (*)");
        if (!name.isEmpty()) iqFile_->setText(name);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &RadioDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RadioDialog::reject);
    ShowSource();
}

void RadioDialog::ShowSource() {
    const auto source = static_cast<RadioSettings::Source>(source_->currentIndex());
    const bool file = source == RadioSettings::Source::kIqFile;
    iqFile_->setEnabled(file);
    iqFormat_->setEnabled(file);
    rtlTcp_->setEnabled(source == RadioSettings::Source::kRtlTcp);
    dongle_->setEnabled(source == RadioSettings::Source::kDongle);
    // A file was recorded with its gain; a live source is tuned with it.
    gain_->setEnabled(!file);
}

RadioSettings RadioDialog::settings() const {
    RadioSettings chosen;
    chosen.source = static_cast<RadioSettings::Source>(source_->currentIndex());
    chosen.iqFile = iqFile_->text().trimmed();
    chosen.iqFormat = iqFormat_->currentData().toString();
    chosen.rtlTcp = rtlTcp_->text().trimmed();
    chosen.dongle = dongle_->text().trimmed();
    chosen.center = center_->text().trimmed();
    chosen.sampleRate = sampleRate_->text().trimmed();
    chosen.gain = gain_->text().trimmed();
    chosen.ppm = ppm_->value();
    chosen.allChannels = all_->isChecked();
    chosen.raster = raster_->currentText().trimmed();
    for (const QString& line : channels_->toPlainText().split('\n')) {
        if (!line.trimmed().isEmpty()) chosen.channels << line.trimmed();
    }
    return chosen;
}

QString RadioDialog::problem() const {
    return problem_->text();
}

void RadioDialog::accept() {
    const auto run = settings().RunSettings();
    if (const auto* refusal = std::get_if<std::string>(&run)) {
        QString text = QString::fromStdString(*refusal);
        if (!text.isEmpty()) text[0] = text[0].toUpper();
        problem_->setText(text + ".");
        return;
    }
    problem_->clear();
    QDialog::accept();
}
