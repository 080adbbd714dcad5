/*
 * The preferences dialog shows the settings held in TAppRec in its controls and hands the user's
 * choices back as TPreferenceValues. The constructor takes the controls from the generated form
 * and wires their signals. FormCreate then dresses and fills them once, and FormActivate reloads
 * them from the record at each show, so edits left by a Cancel are discarded next time. The
 * contact type is the exception: comboContactTypeChange writes it to the record as soon as it
 * changes. RunPreferences runs the dialog modally, applies accepted values, reports the inbox
 * folder's outcome and then reopens the project or repaints the main window.
 */
#include "widgets/preferences/preferencesfrm.h"
#include "widgets/controls/dialogmanners.h"
#include "ui_preferencesfrm.h"

#include "widgets/controls/inboxlistview.h"
#include "widgets/mainwindow/outbridgemainfrm.h"
#include "base/settings/apprec.h"
#include "widgets/controls/snumberedit.h"
#include "base/records/takeoffrec.h"
#include "base/records/projrec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>

namespace {

// The help text for automatic finished ends, shown in MemoHelp one string per line; the empty
// strings become blank lines.
const QStringList HelpLines = {
    QStringLiteral("Finished ends natively differ between estimating and engineering in that estimating typically counts finished "),
    QStringLiteral("ends per unit whereas engineering needs to know handing of ends."),
    QString(),
    QStringLiteral("Technical difference by options:"),
    QStringLiteral("1. Estimating:    Single option with values [0, 1, 2]"),
    QStringLiteral("2. Engineering :Two options, one for each end with values [0, 1]"),
    QString(),
    QStringLiteral("Without modifying your estimating library, this feature will create both engineering options(L/R) and arbitrarily "),
    QStringLiteral("assign LH finish to those with single finished ends."),
    QString(),
    QStringLiteral("Tag estimating QuantityFE option with Export code:  XFE"),
};

} // namespace

// Returns the index of the entry the combo shows, or -1 when its text names no entry. The current
// index is kept when its item text matches what is shown; otherwise typed text is looked up
// exactly and case-sensitively. For example, with items "A" and "B", current index 0 and "B"
// typed, the result is 1.
int SelectedEntry(const QComboBox &combo)
{
    const QString text = combo.currentText();
    const int current = combo.currentIndex();
    if (current >= 0 && combo.itemText(current) == text)
        return current;
    return combo.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// The default for browseFolder; the note is appended to the caption, as in "Please locate MV
// import folder - <note>".
QString BrowseForFolder(QWidget *parent, const QString &caption, const QString &text,
                        const QString &start)
{
    // The standard picker has no line of its own for a note: it follows the caption.
    return QFileDialog::getExistingDirectory(parent, caption + QStringLiteral(" - ") + text, start);
}

// browseFolder starts as BrowseForFolder; when it is cleared, the inbox browse button does
// nothing.
TPreferencesFrm::TPreferencesFrm(TAppRec &appRec, const TTakeoffRec &takeoffEnv,
                                 const TProjRec &projRec, const QStringList &mileLabels,
                                 QWidget *parent)
    : QDialog(parent)
    , browseFolder(&BrowseForFolder)
    , m_ui(std::make_unique<Ui::TPreferencesFrm>())
    , m_app(appRec)
    , m_env(takeoffEnv)
    , m_proj(projRec)
{
    // setupUi must run first: it creates the controls whose pointers are copied below.
    m_ui->setupUi(this);
    pnlHeader = m_ui->pnlHeader;
    PageControl1 = m_ui->PageControl1;
    cbFlatLocation = m_ui->cbFlatLocation;
    SNumberEdit1 = m_ui->SNumberEdit1;
    cbMustHaveExport = m_ui->cbMustHaveExport;
    cbIncLabor = m_ui->cbIncLabor;
    cbIncLabL1 = m_ui->cbIncLabL1;
    cbIncMaterial = m_ui->cbIncMaterial;
    lblContactType = m_ui->lblContactType;
    comboContactType = m_ui->comboContactType;
    lblContactName = m_ui->lblContactName;
    cbAutoFE = m_ui->cbAutoFE;
    MemoHelp = m_ui->MemoHelp;
    lblLH = m_ui->lblLH;
    edtLH = m_ui->edtLH;
    lbl2 = m_ui->lbl2;
    edtRH = m_ui->edtRH;
    sbMVInbox = m_ui->sbMVInbox;
    edtMVInbox = m_ui->edtMVInbox;
    cbSaveLog = m_ui->cbSaveLog;
    cbShowXml = m_ui->cbShowXml;
    gbTags = m_ui->gbTags;
    cbIncMileLog = m_ui->cbIncMileLog;
    comboMiles = m_ui->comboMiles;
    cbIncRefLog = m_ui->cbIncRefLog;
    btnOk = m_ui->btnOk;
    btnCancel = m_ui->btnCancel;

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbFlatLocation, &QCheckBox::toggled, this, &TPreferencesFrm::cbFlatLocationClick);
    connect(cbIncLabor, &QCheckBox::toggled, this, &TPreferencesFrm::cbIncLaborClick);
    connect(cbAutoFE, &QCheckBox::toggled, this, &TPreferencesFrm::cbAutoFEClick);
    connect(cbIncMileLog, &QCheckBox::toggled, this, &TPreferencesFrm::cbIncMileLogClick);
    // Both an index change and typed text reach comboContactTypeChange, so typing an entry's exact
    // name selects it as picking it from the list would.
    connect(comboContactType, &QComboBox::currentIndexChanged, this,
            &TPreferencesFrm::comboContactTypeChange);
    connect(comboContactType, &QComboBox::editTextChanged, this,
            &TPreferencesFrm::comboContactTypeChange);
    connect(sbMVInbox, &QToolButton::clicked, this, &TPreferencesFrm::sbMVHomeClick);

    // FormCreate runs after the connections, so it blocks the contact combo's signals while
    // filling it.
    FormCreate(mileLabels);
}

TPreferencesFrm::~TPreferencesFrm() = default;

void TPreferencesFrm::FormCreate(const QStringList &mileLabels)
{
    SetDialogManners(this);
    // Fixes the dialog's size at 592 by 366.
    SetFixedDialogSize(this, QSize(592, 366));

    QPalette headerPalette = pnlHeader->palette();
    headerPalette.setColor(QPalette::Window, headerPalette.color(QPalette::Dark));
    headerPalette.setColor(QPalette::WindowText, Qt::white);
    pnlHeader->setPalette(headerPalette);
    QFont headerFont = pnlHeader->font();
    headerFont.setPointSize(10);
    pnlHeader->setFont(headerFont);

    QPalette namePalette = lblContactName->palette();
    namePalette.setColor(QPalette::WindowText, Qt::gray);
    lblContactName->setPalette(namePalette);

    SNumberEdit1->setDecimalFigures(0);
    SNumberEdit1->setAlignment(Qt::AlignRight);
    // Whole numbers from 8 to 24; 12 shows only until FormActivate loads the record's NodeTrunc.
    SNumberEdit1->setAllowedRange(8, 24);
    SNumberEdit1->setIncrement(1);
    SNumberEdit1->setOutOfRangeErrorMessage(QStringLiteral("Number out of range"));
    SNumberEdit1->setBeepOnError(true);
    SNumberEdit1->setValue(12);

    // A flat text on the page's own background rather than a white edit box.
    QPalette memoPalette = MemoHelp->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Window));
    MemoHelp->setPalette(memoPalette);
    QFont memoFont = MemoHelp->font();
    memoFont.setPointSize(8);
    MemoHelp->setFont(memoFont);
    MemoHelp->setPlainText(HelpLines.join(QLatin1Char('\n')));

    PageControl1->setCurrentIndex(0);
    cbIncLabL1->setText(QStringLiteral("Include labor ") + m_env.Labels.Labor2);

    {
        // Filling the combo would otherwise fire comboContactTypeChange and overwrite the record's
        // ContactType. Index -1 leaves no entry chosen until FormActivate selects one.
        const QSignalBlocker blocker(comboContactType);
        comboContactType->clear();
        comboContactType->addItems({m_env.Labels.Contact1, m_env.Labels.Contact2,
                                    m_env.Labels.Contact3, m_env.Labels.Contact4});
        comboContactType->setCurrentIndex(-1);
    }

    comboMiles->clearEditText();
    comboMiles->clear();
    // The mile labels arrive from the caller and are fixed for the dialog's lifetime; FormActivate
    // picks among them by MILEINDEX.
    comboMiles->addItems(mileLabels);
    comboMiles->setCurrentIndex(0);
}

void TPreferencesFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the dialog's own show (as exec does) reloads the record; a spontaneous show from the
    // window system, such as un-minimising, keeps what the user has edited.
    if (!event->spontaneous())
        FormActivate();
}

void TPreferencesFrm::FormActivate()
{
    cbFlatLocation->setChecked(m_app.FlatLocation);
    // The record keeps NodeTrunc in range; anything else would raise the control's error box.
    SNumberEdit1->setValue(m_app.NodeTrunc >= 8 && m_app.NodeTrunc <= 24 ? m_app.NodeTrunc : 10);
    // Called directly because setChecked emits toggled only when the state changes, and the edit's
    // enabled state must still match.
    cbFlatLocationClick();

    cbMustHaveExport->setChecked(m_app.MustHaveExport);

    cbIncLabor->setChecked(m_app.IncLabor);
    cbIncLabL1->setChecked(m_app.IncLaborL1);
    cbIncLaborClick();

    cbIncMaterial->setChecked(m_app.IncMaterial);

    // A ContactType outside 1 to 4 is reset to 1 in the record itself, so that ContactType - 1 is
    // always a valid entry below.
    if (m_app.ContactType < 1 || m_app.ContactType > 4)
        m_app.ContactType = 1;
    {
        const QSignalBlocker blocker(comboContactType);
        comboContactType->setCurrentIndex(m_app.ContactType - 1);
        // Text typed before a Cancel would otherwise stay while the entry is unchanged.
        comboContactType->setEditText(comboContactType->itemText(m_app.ContactType - 1));
    }
    // Called by hand since the signals were blocked: it shows the chosen contact's name and stores
    // the same ContactType again.
    comboContactTypeChange();

    cbAutoFE->setChecked(m_app.AutoFE);
    edtLH->setText(m_app.FE_Left);
    edtRH->setText(m_app.FE_Right);
    cbAutoFEClick();

    edtMVInbox->setText(m_app.Inbox);

    cbSaveLog->setChecked(m_app.SaveLog);
    cbShowXml->setChecked(m_app.ShowXml);

    cbIncMileLog->setChecked(m_app.INCMILELOG);
    cbIncRefLog->setChecked(m_app.INCREFLOG);
    // An index outside the list gives -1: nothing is selected, and because itemText(-1) is empty
    // the edit text is cleared too.
    const int mile = m_app.MILEINDEX >= 0 && m_app.MILEINDEX < comboMiles->count() ? m_app.MILEINDEX : -1;
    comboMiles->setCurrentIndex(mile);
    comboMiles->setEditText(comboMiles->itemText(mile));
    cbIncMileLogClick();

    btnOk->setFocus();
}

void TPreferencesFrm::cbFlatLocationClick()
{
    SNumberEdit1->setEnabled(cbFlatLocation->isChecked());
}

void TPreferencesFrm::cbIncLaborClick()
{
    cbIncLabL1->setEnabled(cbIncLabor->isChecked());
}

void TPreferencesFrm::comboContactTypeChange()
{
    const int entry = SelectedEntry(*comboContactType);
    // An entry of -1 (typed text naming no contact) leaves the record and the name label as they
    // were.
    if (entry < 0 || entry > 3)
        return;
    // Taken at once: the job contact follows the list even when the dialog is cancelled.
    m_app.ContactType = entry + 1;
    // Contacts is indexed like ContactType, 1 to 4, hence entry + 1.
    lblContactName->setText(m_proj.Contacts[entry + 1].Name);
}

void TPreferencesFrm::cbAutoFEClick()
{
    edtLH->setEnabled(cbAutoFE->isChecked());
    edtRH->setEnabled(cbAutoFE->isChecked());
}

void TPreferencesFrm::cbIncMileLogClick()
{
    comboMiles->setEnabled(cbIncMileLog->isChecked());
}

void TPreferencesFrm::sbMVHomeClick()
{
    if (!browseFolder)
        return;
    const QString current = edtMVInbox->text();
    // The picker starts in the current folder only when that folder exists; otherwise the start
    // folder is left to the picker.
    const QString start = !current.isEmpty() && QFileInfo(current).isDir() ? current : QString();
    const QString chosen = browseFolder(this, QStringLiteral("Please locate MV import folder"),
                                        QDir::separator() + AppPaths::inboxFolderName() + QStringLiteral(" will be created below."),
                                        start);
    // An empty result means the picker was cancelled, and the old text stays.
    if (!chosen.isEmpty())
        edtMVInbox->setText(QDir::toNativeSeparators(chosen));
}

// ContactIndex and MileIndex are zero-based entry numbers, -1 when the combo's text names no
// entry; ContactIndex is thus one less than the record's ContactType.
TPreferenceValues TPreferencesFrm::values() const
{
    TPreferenceValues values;
    values.FlatLocation = cbFlatLocation->isChecked();
    values.NodeTrunc = SNumberEdit1->value();
    values.MustHaveExport = cbMustHaveExport->isChecked();
    values.IncLabor = cbIncLabor->isChecked();
    values.IncLaborL1 = cbIncLabL1->isChecked();
    values.IncMaterial = cbIncMaterial->isChecked();
    values.ContactIndex = SelectedEntry(*comboContactType);
    values.AutoFE = cbAutoFE->isChecked();
    values.FE_Left = edtLH->text();
    values.FE_Right = edtRH->text();
    values.Inbox = edtMVInbox->text();
    values.SaveLog = cbSaveLog->isChecked();
    values.ShowXml = cbShowXml->isChecked();
    values.INCMILELOG = cbIncMileLog->isChecked();
    values.INCREFLOG = cbIncRefLog->isChecked();
    values.MileIndex = SelectedEntry(*comboMiles);
    return values;
}

void RunPreferences(TOutbridgeMainFrm &mainFrm, TPreferencesFrm &dialog, TAppRec &appRec)
{
    // A rejected dialog applies nothing, though a contact type chosen meanwhile is already in
    // appRec.
    if (dialog.exec() != QDialog::Accepted)
        return;

    // ApplyPreferences writes the values into appRec and reports the inbox folder's outcome and
    // whether the project must be reopened.
    const PreferencesOutcome outcome = ApplyPreferences(appRec, dialog.values());

    // The message is built before the branch but shown only when the inbox was created
    // (information) or failed (warning).
    const QString message = outcome.inboxMessage(appRec);
    if (outcome.inbox == InboxChange::Created)
        QMessageBox::information(&mainFrm, QStringLiteral("Outbridge"), message);
    else if (outcome.inbox == InboxChange::Failed)
        QMessageBox::warning(&mainFrm, QStringLiteral("Outbridge"), message);

    // For any inbox change, the main window's inbox list and folder header are found by object
    // name and pointed at the new folder; a missing child is skipped.
    if (outcome.inbox != InboxChange::Unchanged) {
        if (auto *list = mainFrm.findChild<TInboxListView *>(QStringLiteral("Shell_ListView")))
            list->setFolder(appRec.Inbox);
        if (auto *header = mainFrm.findChild<QLabel *>(QStringLiteral("pnlFileHeader")))
            header->setText(QDir::toNativeSeparators(appRec.Inbox));
    }

    // Reopening rebuilds the working tables with the new settings; otherwise a repaint is enough.
    if (outcome.reopenProject)
        mainFrm.ReopenProject();
    else
        mainFrm.FormRepaint();   // "LOG=ON" or "LOG=OFF" as the settings now are
}
