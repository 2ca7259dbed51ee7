#include "app/debug/wave_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

WaveView::WaveView(WaveSnapshot& snapshot, std::function<int()> sampleRate, QWidget* parent)
    : QWidget(parent), snapshot_(snapshot), sampleRate_(std::move(sampleRate)) {
    setObjectName("WaveView");
    setWindowTitle("Wave");
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(520, 260);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, &WaveView::Refresh);
    timer_.start();
}

std::size_t WaveView::samplesShown() const {
    const auto wanted = static_cast<std::size_t>(std::max(1, sampleRate_() / 10));
    return std::min(wanted, shown_.samples.size());
}

void WaveView::Refresh() {
    const WaveFrame& latest = snapshot_.Latest();
    if (latest.serial == shown_.serial) return;
    shown_ = latest;  // a copy: the snapshot's frame may be handed back to the writer next time
    update();
}

void WaveView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const double height = this->height() - 1;
    auto y = [height](double sample) { return height - sample / 255.0 * height; };
    painter.setPen(QPen(Qt::darkGray, 1, Qt::DotLine));
    painter.drawLine(QPointF(0, y(128)), QPointF(width(), y(128)));

    const std::size_t count = samplesShown();
    if (count > 1) {
        const std::size_t first = shown_.samples.size() - count;
        QPainterPath wave;
        for (std::size_t i = 0; i < count; ++i) {
            const QPointF point(
                static_cast<double>(i) * (width() - 1) / static_cast<double>(count - 1),
                y(shown_.samples[first + i]));
            if (i == 0) {
                wave.moveTo(point);
            } else {
                wave.lineTo(point);
            }
        }
        painter.setPen(QPen(Qt::green, 1));
        painter.drawPath(wave);
    }
    painter.setPen(QPen(QColor(255, 80, 80), 1));
    painter.drawLine(QPointF(0, y(shown_.high)), QPointF(width(), y(shown_.high)));
    painter.setPen(QPen(QColor(80, 160, 255), 1));
    painter.drawLine(QPointF(0, y(shown_.low)), QPointF(width(), y(shown_.low)));
    painter.setPen(Qt::white);
    painter.drawText(
        rect().adjusted(4, 2, -4, -2), Qt::AlignTop | Qt::AlignLeft,
        QStringLiteral("high %1  low %2").arg(shown_.high, 0, 'f', 0).arg(shown_.low, 0, 'f', 0));
}
