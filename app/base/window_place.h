// Placing top-level windows the way the designed layout asks: centred on the screen, at an
// outer size that includes the window manager's frame where there is one.
#pragma once

class QSize;
class QWidget;

void CentreOnScreen(QWidget& window);

// Sizes the window so that its frame, title and all, measures outer. The frame is known only
// once the window manager has framed the window; before that the window itself gets the size.
void SetOuterSize(QWidget& window, const QSize& outer);
