// The radio's band at a glance, beside the level bar while the radio is the input: the power
// across the band, each channel marked below it, lit while it carries a transmission. Enough to
// see whether the antenna, the tuning and the gain are right.
#pragma once

#include <QWidget>
#include <functional>

#include "live/band_snapshot.h"

class SpectrumStrip final : public QWidget {
    Q_OBJECT

  public:
    // Columns of power it asks the band for: about one per pixel of its widest useful size.
    static constexpr std::size_t kColumns = 256;

    // channelName: the user's name of a channel, for the tooltip (empty for none).
    SpectrumStrip(QWidget* parent, std::function<QString(std::int64_t)> channelName);

    // GUI thread; repaints only when the band is new.
    void Show(const live::Band& band);
    void Clear();
    const live::Band& band() const { return band_; }
    // Channels lit now.
    int carrying() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<QString(std::int64_t)> channelName_;
    live::Band band_;
};
