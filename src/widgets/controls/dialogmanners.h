#pragma once

#include <QSize>

class QDialog;

// The frame every dialog of the program has: a title with the system menu and a close box,
// no minimise, maximise or help buttons. The window manager centres a dialog on the window
// that owns it when it is shown.
void SetDialogManners(QDialog *dialog);

// A dialog of fixed size: its designed size, or larger where its content needs more room
// (a larger font, another style), so that nothing is cut.
void SetFixedDialogSize(QDialog *dialog, QSize designSize);
