/*
 * Applies the program's common dialog frame flags, and fixes a dialog's size once its layout is
 * known.
 */
#include "widgets/controls/dialogmanners.h"

#include <QDialog>
#include <QLayout>

void SetDialogManners(QDialog *dialog)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint);
}

void SetFixedDialogSize(QDialog *dialog, QSize designSize)
{
    // Activating first makes minimumSizeHint reflect the laid-out content.
    if (QLayout *layout = dialog->layout())
        layout->activate();
    dialog->setFixedSize(designSize.expandedTo(dialog->minimumSizeHint()));
}
