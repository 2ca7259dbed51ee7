#include "app/radio/band_strip.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "decoder/page_format.h"

namespace {

// The strip shows this many dB above the band's floor.
constexpr float kShownDb = 40.0f;

}  // namespace

SpectrumStrip::SpectrumStrip(QWidget* parent, std::function<QString(std::int64_t)> channelName)
    : QWidget(parent), channelName_(std::move(channelName)) {
    setObjectName("SpectrumStrip");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpectrumStrip::Show(const live::Band& band) {
    if (band.serial == band_.serial) return;
    band_ = band;
    QStringList lit;
    for (std::size_t i = 0; i < band_.carrying.size(); ++i) {
        if (!band_.carrying[i]) continue;
        QString text = QString::fromStdString(FrequencyText(band_.channelsHz[i]));
        if (const QString name = channelName_(band_.channelsHz[i]); !name.isEmpty())
            text += " " + name;
        lit << text;
    }
    setToolTip(lit.isEmpty() ? QString("No channel carries a transmission")
                             : "Carrying: " + lit.join(", "));
    update();
}

void SpectrumStrip::Clear() {
    band_ = live::Band();
    setToolTip(QString());
    update();
}

int SpectrumStrip::carrying() const {
    return static_cast<int>(std::count(band_.carrying.begin(), band_.carrying.end(), true));
}

void SpectrumStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(16, 24, 32));
    const int w = width();
    const int h = height();
    // The bottom rows mark the channels; the power is drawn above them.
    const int marks = 5;
    const int plot = std::max(1, h - marks);
    for (std::size_t i = 0; i < band_.channelPlaces.size(); ++i) {
        const double place = band_.channelPlaces[i];
        const int left = static_cast<int>(std::floor((place - band_.channelWidth / 2) * w));
        const int right = static_cast<int>(std::ceil((place + band_.channelWidth / 2) * w));
        const int span = std::max(1, right - left);
        if (band_.carrying[i]) {
            painter.fillRect(left, 0, span, h, QColor(120, 100, 0));
            painter.fillRect(left, plot, span, marks, QColor(255, 210, 0));
        } else {
            painter.fillRect(left, plot + 2, span, marks - 2, QColor(90, 110, 130));
        }
    }
    if (band_.powerDb.empty()) return;
    // The floor: the band's quietest tenth, where only noise is.
    std::vector<float> sorted = band_.powerDb;
    std::nth_element(sorted.begin(),
                     sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 10),
                     sorted.end());
    const float floor = sorted[sorted.size() / 10] - 3.0f;
    painter.setPen(QColor(80, 220, 120));
    const auto columns = static_cast<int>(band_.powerDb.size());
    for (int x = 0; x < w; ++x) {
        const float db = band_.powerDb[static_cast<std::size_t>(x * columns / std::max(1, w))];
        const float share = std::clamp((db - floor) / kShownDb, 0.0f, 1.0f);
        const int top = plot - static_cast<int>(share * static_cast<float>(plot));
        painter.drawLine(x, plot - 1, x, top);
    }
}
