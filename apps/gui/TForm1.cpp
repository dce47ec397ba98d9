/*
 * Main window of the converter. It lists a source folder's documents as checkable rows, runs a
 * batch through BatchDriver, and shows each row's outcome together with a document gauge and a
 * batch progress bar. A folder arrives through the source picker, openSourceFolder or a drop; each
 * of these fills m_source, and showFiles turns it into rows. btnConvClick prepares the output
 * folder, disables input and calls convertFiles, whose RowDisplay observer writes the results back
 * into the rows. While a batch runs, status and gauge updates pump events, and a close request
 * waits until the current document is done.
 */
#include "TForm1.h"

#include "AppInfo.h"
#include "GuiText.h"
#include "ShellOpen.h"
#include "TFolderDlg1.h"
#include "TNewDLBox.h"
#include "TfrmAbout.h"
#include "TfrmSelFolder.h"
#include "WindowFonts.h"
#include "WindowWorkFolder.h"
#include "batch/SourceListing.h"
#include "platform/Platform.h"
#include "text/Errors.h"
#include "text/FileIO.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

namespace quillet {

namespace {

constexpr char kGreeting[] = "Open a folder containing your Word documents, and Convert them.";
constexpr char kNoDocuments[] = "There's no proper files in this folder";
constexpr char kFinished[] = "Conversion Finished.";
// The only mask the window itself lists with: Open, openSourceFolder and the drop checks all use
// it.
constexpr std::string_view kDocumentMask = "*.docx";

// Column indexes of the file list; kColumnCount sizes the header and width arrays.
enum Column { kNameColumn, kSourceSizeColumn, kTargetSizeColumn, kStatusColumn, kReasonColumn, kColumnCount };

// The finish texts beyond the spelled-out finish message.
constexpr char kNothingChecked[] = "No document is checked: nothing was converted.";
// Follows the plain cause of a failed row whose earlier page is still on disk.
constexpr char kEarlierPageKept[] = "; the page on disk is the old one";

// Connects signal of each sender to its handler on receiver (handlers take no arguments).
template <class Sender, class Signal, class Receiver>
void connectEach(Signal signal, Receiver* receiver,
                 std::initializer_list<std::pair<Sender*, void (Receiver::*)()>> handlers) {
    // Each pair becomes one connection, so buttons and actions share one way of wiring their
    // handlers.
    for (const auto& [sender, handler] : handlers)
        QObject::connect(sender, signal, receiver, handler);
}

// A strip of the window, as wide as its parent and height pixels high, named name.
QWidget* fixedHeightStrip(QWidget* parent, const char* name, int height) {
    auto* strip = new QWidget(parent);
    strip->setObjectName(QString::fromLatin1(name));
    strip->setFixedHeight(height);
    return strip;
}

QString title() {
    return QString::fromLatin1(kApplicationTitle);
}

// What a listed entry is when it cannot be a document ("a folder, not a document"); empty for a
// document.
QString notADocument(const std::string& path) {
    // Only the Folder and NotAFile kinds produce a text, so an entry of any other kind yields an
    // empty one.
    const SourceInfo entry = ExamineSource(path);
    if (entry.kind == SourceKind::Folder)
        return QStringLiteral("a folder, not a document");
    // The core's reason is read as UTF-8, and ", not a document" is added to it.
    if (entry.kind == SourceKind::NotAFile)
        return MessageText(entry.reason) + QStringLiteral(", not a document");
    return QString();
}

QTableWidgetItem* sizeItem(std::string_view text) {
    auto* item = new QTableWidgetItem(MessageText(text));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Size cells are only enabled and selectable, not editable or checkable.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

TForm1::TForm1(const QString& appDir, QWidget* parent) : QMainWindow(parent) {
    // What the window needs before it can convert: the application folder, the working folder the
    // packages are extracted into, and the engine with both options on.
    m_appDir = appDir.isEmpty() ? PathText(platform::ApplicationDir()) : QDir::cleanPath(appDir);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The working folder is chosen from the application folder and the cache location, both passed
    // as file system bytes.
    m_work = OpenWindowWorkFolder(LocalPath(m_appDir), LocalPath(cache));
    // The driver extracts into the working folder's package folder. The destructor therefore
    // resets the driver before the working folder.
    m_driver = std::make_unique<BatchDriver>(m_work->packageDir());
    // Both options start on, matching the two check boxes, which are created checked.
    PrepareEngine(m_driver->context(), true, true);

    // Extraction calls the pump between blocks, so the window repaints while a large package is read.
    // Both callbacks are process-wide: the application has one main window.
    platform::SetMessagePump([] { QCoreApplication::processEvents(); });
    // The notifier captures this, so it must be cleared before the window goes; the destructor
    // does that.
    platform::SetNotifier([this](std::string_view text) { QMessageBox::warning(this, title(), MessageText(text)); });

    buildWindow();
    buildMenu();

    // The three dialogs are children of the window. The source picker writes its result straight
    // into m_source.
    m_selFolder = new TfrmSelFolder(this);
    m_about = new TfrmAbout(this);
    m_folderDlg = new TFolderDlg1(m_source, this);
    // Replaced by the document mask before the picker is first shown.
    m_folderDlg->setMask(QStringLiteral("*.doc"));
}

TForm1::~TForm1() {
    // The listing is emptied, and the process-wide pump and notifier are cleared, before the
    // driver and the working folder are released.
    m_source.files.clear();
    m_source.sizes.clear();
    platform::SetMessagePump({});
    platform::SetNotifier({});
    // The driver goes before the working folder it extracts into.
    m_driver.reset();
    m_work.reset();
}

void TForm1::buildWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral(" Quillet"));
    setFont(PreferredFont(font(), QStringLiteral("Tahoma"), 8));
    // Drops are screened by dragEnterEvent and handled by dropEvent.
    setAcceptDrops(true);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(4);

    // The tool band: source and destination on the left, the options on the right.
    auto* band = fixedHeightStrip(central, "Panel1", 60);
    auto* grid = new QGridLayout(band);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    // The band's buttons have fixed widths; only the edits in column 1 stretch.
    auto button = [band](const char* name, const QString& caption, int width) {
        auto* b = new QPushButton(caption, band);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedWidth(width);
        return b;
    };
    m_btnOpen = button("btnOpen", QStringLiteral("Open"), 75);
    m_inSrc = new QLineEdit(band);
    m_inSrc->setObjectName(QStringLiteral("inSrc"));
    // The source field only shows the chosen folder; it changes through Open or a drop, never by
    // typing.
    m_inSrc->setEnabled(false);
    m_btnConv = button("btnConv", QStringLiteral("Convert"), 120);
    QFont bold = m_btnConv->font();
    bold.setBold(true);
    m_btnConv->setFont(bold);
    // Convert stays off until showFiles has listed a folder.
    m_btnConv->setEnabled(false);

    m_btnSaveto = button("btnSaveto", QStringLiteral("Save to"), 75);
    m_inDes = new QLineEdit(band);
    m_inDes->setObjectName(QStringLiteral("inDes"));
    m_btnLook = button("btnLook", QStringLiteral("Open Result Folder"), 120);
    // "Open Result Folder" becomes available only after a batch.
    m_btnLook->setEnabled(false);

    m_chkOpt = new QCheckBox(QStringLiteral("Optimize HTML"), band);
    m_chkOpt->setObjectName(QStringLiteral("chkOpt"));
    m_chkOpt->setChecked(true);
    m_chkPage = new QCheckBox(QStringLiteral("Page Margin"), band);
    m_chkPage->setObjectName(QStringLiteral("chkPage"));
    m_chkPage->setChecked(true);
    m_btnAbout = button("btnAbout", QStringLiteral("About..."), 64);
    m_btnAbout->setFlat(true);

    grid->addWidget(m_btnOpen, 0, 0);
    grid->addWidget(m_inSrc, 0, 1);
    grid->addWidget(m_btnConv, 0, 2);
    grid->addWidget(m_btnSaveto, 1, 0);
    grid->addWidget(m_inDes, 1, 1);
    grid->addWidget(m_btnLook, 1, 2);
    // The empty column 3 keeps at least 10 pixels between the Convert column and the options.
    grid->setColumnMinimumWidth(3, 10);
    // "Optimize HTML" spans columns 4 and 5; About sits under it in column 5, aligned right.
    grid->addWidget(m_chkOpt, 0, 4, 1, 2);
    grid->addWidget(m_chkPage, 1, 4);
    grid->addWidget(m_btnAbout, 1, 5, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    column->addWidget(band);

    // The file list.
    m_list = new QTableWidget(0, kColumnCount, central);
    m_list->setObjectName(QStringLiteral("List1"));
    // The Status column leaves room for the reason a row failed, which fills the rest of the width.
    const char* headers[kColumnCount] = {"File Name", "Source Size", "Target Size", "Status", "Reason"};
    // Starting widths in pixels; the last column, Reason, stretches to fill the rest of the width.
    const int widths[kColumnCount] = {240, 80, 80, 60, 140};
    for (int c = 0; c < kColumnCount; ++c) {
        auto* header = new QTableWidgetItem(QString::fromLatin1(headers[c]));
        const bool sizes = c == kSourceSizeColumn || c == kTargetSizeColumn;
        header->setTextAlignment((sizes ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        m_list->setHorizontalHeaderItem(c, header);
        m_list->setColumnWidth(c, widths[c]);
    }
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->verticalHeader()->hide();
    // Each row is the font height plus 6 pixels.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    // Long file names are cut in the middle, so both their start and their extension stay visible.
    m_list->setTextElideMode(Qt::ElideMiddle);
    column->addWidget(m_list, 1);

    // The status bar: document gauge, status line, batch progress, help.
    auto* status = fixedHeightStrip(central, "StatusBar1", 24);
    auto* row = new QHBoxLayout(status);
    row->setContentsMargins(3, 2, 3, 2);
    row->setSpacing(6);
    m_gauge = new QProgressBar(status);
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    m_gauge->setFixedWidth(100);
    // The document gauge appears only while a batch runs.
    m_gauge->hide();
    m_lblMsg = new QLabel(status);
    m_lblMsg->setObjectName(QStringLiteral("lblMsg"));
    // Long paths are cut at the window's edge instead of widening it; the tooltip shows them whole.
    m_lblMsg->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_progress = new QProgressBar(status);
    m_progress->setObjectName(QStringLiteral("Progress1"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(161);
    // Like the document gauge, the batch bar shows only while a batch runs, so an idle status line
    // has the whole width for its messages.
    m_progress->hide();
    m_btnHelp = new QToolButton(status);
    m_btnHelp->setObjectName(QStringLiteral("btnHelp"));
    m_btnHelp->setAutoRaise(true);
    m_btnHelp->setIcon(QIcon(QStringLiteral(":/quillet/help.png")));
    m_btnHelp->setToolTip(QStringLiteral("Help"));
    m_btnHelp->setFixedSize(22, 20);
    row->addWidget(m_gauge);
    row->addWidget(m_lblMsg, 1);
    row->addWidget(m_progress);
    row->addWidget(m_btnHelp);
    column->addWidget(status);

    setCentralWidget(central);
    resize(605, 407);
    // m_inSrc is left out of the tab order because it is disabled; the help button is left out
    // too.
    QWidget* const tabOrder[] = {m_btnOpen, m_btnConv, m_btnSaveto, m_inDes, m_btnLook,
                                 m_chkOpt,  m_chkPage, m_btnAbout,  m_list};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // clicked's checked argument is dropped, since every handler here takes no arguments.
    connectEach<QAbstractButton>(&QAbstractButton::clicked, this,
                                 {{m_btnOpen, &TForm1::btnOpenClick},
                                  {m_btnConv, &TForm1::btnConvClick},
                                  {m_btnSaveto, &TForm1::btnSavetoClick},
                                  {m_btnLook, &TForm1::btnLookClick},
                                  {m_chkOpt, &TForm1::chkOptClick},
                                  {m_chkPage, &TForm1::chkPageClick},
                                  {m_btnAbout, &TForm1::btnAboutClick},
                                  {m_btnHelp, &TForm1::btnHelpClick}});
}

void TForm1::buildMenu() {
    // The menu bar stays hidden; its entries act through their shortcuts, which work because the
    // entries also belong to the window itself.
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto entry = [this](const char* name, const QString& caption, const QKeySequence& keys) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        addAction(action);
        return action;
    };
    // Open and HelpContents use the platform's standard keys; Exit is Ctrl+Q, Convert is F5, and
    // About has no key.
    m_open1 = entry("Open1", QStringLiteral("&Open"), QKeySequence::Open);
    m_exit1 = entry("Exit1", QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_convert1 = entry("Convert1", QStringLiteral("&Convert"), QKeySequence(Qt::Key_F5));
    m_about1 = entry("About1", QStringLiteral("&About"), QKeySequence());
    m_helpFile1 = entry("HelpFile1", QStringLiteral("Help File"), QKeySequence::HelpContents);

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    file->addAction(m_open1);
    file->addAction(m_exit1);
    bar->addAction(m_convert1);
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    help->addAction(m_about1);
    help->addAction(m_helpFile1);
    // The menus are hidden as well as the bar, so only the shortcuts reach the entries.
    file->menuAction()->setVisible(false);
    help->menuAction()->setVisible(false);
    bar->hide();

    connectEach<QAction>(&QAction::triggered, this,
                         {{m_open1, &TForm1::Open1Click},
                          {m_exit1, &TForm1::Exit1Click},
                          {m_convert1, &TForm1::Convert1Click},
                          {m_about1, &TForm1::About1Click},
                          {m_helpFile1, &TForm1::HelpFile1Click}});
}

// ---- The batch driver ---------------------------------------------------------------------------

void TForm1::btnOpenClick() {
    // Also covers the Open shortcut, which goes through this button.
    if (m_batchRunning)
        return;
    // Each opening lists with the document mask, replacing the placeholder set in the constructor.
    m_sourceMask = kDocumentMask;
    m_folderDlg->setWindowTitle(QStringLiteral("Select Folder of Word Documents"));
    m_folderDlg->setMask(PathText(m_sourceMask));
    // showFiles runs whether the picker was accepted or cancelled, listing m_source as it now
    // stands.
    m_folderDlg->exec();
    showFiles();
    m_btnConv->setFocus();
    // A new listing has no results yet to open.
    m_btnLook->setEnabled(false);
}

void TForm1::showFiles() {
    // Shows the window first, since openSourceFolder may run before the window has been shown.
    show();
    showFileInfo1();
    m_list->setVisible(true);
    m_inSrc->setText(PathText(m_source.dir));
    // The destination defaults to an "output/" folder inside the source folder.
    m_inDes->setText(PathText(m_source.dir + "output/"));
    m_btnConv->setEnabled(true);
}

void TForm1::showFileInfo1() {
    // Setting zero rows first drops every item of the previous listing, results included.
    m_list->setRowCount(0);
    const int count = static_cast<int>(m_source.files.size());
    m_list->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        auto* caption = new QTableWidgetItem(QStringLiteral("  ") + PathText(m_source.files[i]));
        caption->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        caption->setCheckState(Qt::Checked);
        m_list->setItem(i, kNameColumn, caption);
        // A file without a matching size entry shows 0 bytes.
        const std::int64_t size = i < static_cast<int>(m_source.sizes.size()) ? m_source.sizes[i] : 0;
        m_list->setItem(i, kSourceSizeColumn, sizeItem(SizeText(size)));
        // An entry that only looks like a document (a folder named "old.docx", a named pipe) is
        // listed unchecked and says what it is; checked by hand, it fails with that cause.
        if (const QString what = notADocument(m_source.dir + m_source.files[i]); !what.isEmpty()) {
            caption->setCheckState(Qt::Unchecked);
            setRowResult(i, {}, {}, QString(), what);
        }
    }
    // The warning is shown once per big file. Each call replaces the status line, so one text
    // remains.
    for (std::int64_t size : m_source.sizes) {
        if (size > kBigFileBytes)
            showStatus(kBigFileWarning);
    }
}

void TForm1::btnConvClick() {
    if (m_batchRunning)
        return;
    // The folder is created only when there is something to convert.
    bool anyChecked = false;
    // Every row is checked for a ticked box; a single checked row is enough.
    for (int i = 0; i < m_list->rowCount(); ++i)
        anyChecked = anyChecked || m_list->item(i, kNameColumn)->checkState() == Qt::Checked;
    try {
        const std::string destination = LocalPath(m_inDes->text());
        // If either call throws, its message is shown and no batch starts.
        m_outputDir = anyChecked ? PrepareOutputDir(destination) : OutputDirFrom(destination);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, title(), MessageText(e.what()));
        return;
    }
    // The bar counts one step per file plus one and starts at 1; each finished row adds 1. For 3
    // files it runs from 1 to 4 out of 4.
    m_progress->setMaximum(static_cast<int>(m_source.files.size()) + 1);
    m_progress->setValue(1);
    m_gauge->setValue(0);
    m_gauge->show();
    m_progress->show();
    // The options are read from the boxes again when the batch starts.
    m_driver->context().pageMargin = m_chkPage->isChecked();
    m_driver->context().optimizeHtml = m_chkOpt->isChecked();

    // While m_batchRunning is set, Open, Convert and drops are refused and status updates pump
    // events. m_closeRequested is reset so an earlier request cannot stop this batch.
    m_batchRunning = true;
    m_closeRequested = false;
    enableBatchInput(false);
    convertFiles();
    m_batchRunning = false;
    enableBatchInput(true);

    m_btnLook->setEnabled(true);
    m_btnLook->setFocus();
    m_gauge->hide();
    m_progress->hide();
    // A close asked for during the batch is carried out now; m_batchRunning is false again, so
    // closeEvent accepts it.
    if (m_closeRequested)
        close();
}

void TForm1::convertFiles() {
    // The core runs the batch: the sequence per document, the rule that no two rows share a page
    // and the guard over the sources are those of the command line. The window shows each row as it
    // goes and ends the batch after the current document when it is being closed.
    const int count = std::min(m_list->rowCount(), static_cast<int>(m_source.files.size()));
    std::vector<BatchRow> rows = RowsFromListing(m_source.dir, m_source.files, m_source.sizes);
    rows.resize(static_cast<std::size_t>(count));
    int checked = 0;
    for (int i = 0; i < count; ++i) {
        const QTableWidgetItem* caption = m_list->item(i, kNameColumn);
        // A row without a name item counts as unchecked.
        rows[static_cast<std::size_t>(i)].checked = caption && caption->checkState() == Qt::Checked;
        checked += rows[static_cast<std::size_t>(i)].checked;
    }

    class RowDisplay final : public BatchObserver {
    public:
        RowDisplay(TForm1& form, const std::vector<BatchRow>& rows) : m_form(form), m_rows(rows) {}
        void rowStarted(std::size_t i) override {
            // Results of an earlier batch go first, for checked and unchecked rows alike.
            const int row = static_cast<int>(i);
            // takeItem hands the items over, so they are deleted here; the name and source size
            // cells stay.
            for (int column : {kStatusColumn, kTargetSizeColumn, kReasonColumn})
                delete m_form.m_list->takeItem(row, column);
            // With every value empty, this only clears the tooltips of the cells that remain.
            m_form.setRowResult(row, {}, {}, QString(), QString());
            m_form.m_list->scrollToItem(m_form.m_list->item(row, kNameColumn));
        }
        bool rowFinished(std::size_t i) override {
            const BatchRow& done = m_rows[i];
            const QString reason = MessageText(done.error);
            QString cause;
            // Error rows are counted as failures and shown in the status line, OK rows are counted
            // as converted, and any other status has its Reason cell filled from notADocument.
            if (done.status == kStatusError) {
                cause = MessageText(PlainCause(done.error));
                if (done.earlierPageKept) {
                    cause += QString::fromLatin1(kEarlierPageKept);
                    ++earlierPages;
                }
                ++failed;
                // lastFailure keeps only the latest failure; the status line uses it when exactly
                // one document failed.
                lastFailure = PathText(done.fileName) + QStringLiteral(" failed: ") + cause;
                m_form.showStatusText(lastFailure);
            } else if (done.status == kStatusOk) {
                ++converted;
            } else {
                cause = notADocument(done.sourcePath);
            }
            m_form.setRowResult(static_cast<int>(i), done.targetSize, done.status, reason, cause);
            // Repainted at once so the row shows its result before the next document starts.
            m_form.m_list->viewport()->repaint();
            m_form.m_progress->setValue(m_form.m_progress->value() + 1);
            m_form.m_progress->repaint();
            // Returning false ends the batch after this row once a close has been requested.
            return !m_form.m_closeRequested;
        }
        int converted = 0;
        int failed = 0;
        int earlierPages = 0;
        QString lastFailure;

    private:
        TForm1& m_form;
        const std::vector<BatchRow>& m_rows;
    } display(*this, rows);
    // The window itself is passed along with display; the call returns once the batch has ended.
    m_driver->convertFiles(rows, m_outputDir, *this, display);
    // A requested close skips the finish message; btnConvClick then closes the window.
    if (m_closeRequested)
        return;

    // The finish message says where the pages went only when some were saved, and how many rows
    // failed when any did.
    QString box;
    if (checked == 0)
        box = QString::fromLatin1(kNothingChecked);
    else if (display.converted == 0)
        box = MessageText(kNothingSavedMessage);
    else
        box = MessageText(ReplaceAll(kFinishedMessage, "\r\n", "\n")) + PathText(m_outputDir);
    if (display.failed > 0) {
        // For example, 2 failures among 5 checked rows add "2 of 5 documents failed: ..." on a new
        // paragraph.
        box += QStringLiteral("\n\n%1 of %2 documents failed: point at a row marked Error to see why.")
                   .arg(display.failed)
                   .arg(checked);
        if (display.earlierPages > 0)
            box += QStringLiteral("\nFor %1 of them the page on disk is the old one.").arg(display.earlierPages);
    }
    QMessageBox::information(this, title(), box);
    m_progress->setValue(0);
    // The status line names a single failure and counts several, as in "Conversion Finished. 3 of
    // 7 documents failed.".
    QString finished = QString::fromLatin1(kFinished);
    if (checked == 0)
        finished += QStringLiteral(" Nothing was converted.");
    else if (display.failed == 1)
        finished += ' ' + display.lastFailure;
    else if (display.failed > 1)
        finished += QStringLiteral(" %1 of %2 documents failed.").arg(display.failed).arg(checked);
    showStatusText(finished);
}

void TForm1::convFile(const std::string& sourcePath, const std::string& outputPath) {
    // One document is converted through the driver, with the window passed as for a batch.
    m_driver->convFile(sourcePath, outputPath, *this);
}

void TForm1::showStatus(std::string_view text) {
    showStatusText(MessageText(text));
}

void TForm1::showStatusText(const QString& text) {
    m_statusText = text;
    fitStatusText();
    m_lblMsg->setToolTip(text);
    m_lblMsg->repaint();
    // During a batch, the pump lets repaints and clicks through, the close request among them.
    if (m_batchRunning)
        platform::PumpMessages();
}

void TForm1::fitStatusText() {
    // Cut in the middle, where a long message has its path: the start says what happened and the end
    // names the file or the cause.
    m_lblMsg->setText(m_lblMsg->fontMetrics().elidedText(m_statusText, Qt::ElideMiddle, m_lblMsg->width()));
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The text is cut again for the new label width, starting from the full text kept in
    // m_statusText.
    fitStatusText();
}

void TForm1::showGauge(int percent) {
    m_gauge->setValue(percent);
    m_gauge->repaint();
    if (m_batchRunning)
        platform::PumpMessages();
}

void TForm1::setRowResult(int row, std::string_view targetSize, std::string_view status, const QString& reason,
                          const QString& cause) {
    auto plainItem = [](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return item;
    };
    // Size and status are written together when either is given. An empty cause leaves an earlier
    // Reason cell in place.
    if (!targetSize.empty() || !status.empty()) {
        m_list->setItem(row, kTargetSizeColumn, sizeItem(targetSize));
        m_list->setItem(row, kStatusColumn, plainItem(MessageText(status)));
    }
    if (!cause.isEmpty())
        m_list->setItem(row, kReasonColumn, plainItem(cause));
    for (int c = 0; c < kColumnCount; ++c) {
        // The reason, the core's full error text, becomes the tooltip of each cell the row has.
        if (QTableWidgetItem* item = m_list->item(row, c))
            item->setToolTip(reason);
    }
}

void TForm1::enableBatchInput(bool enabled) {
    for (QWidget* w :
         {static_cast<QWidget*>(m_btnOpen), static_cast<QWidget*>(m_btnConv), static_cast<QWidget*>(m_btnSaveto),
          static_cast<QWidget*>(m_inDes), static_cast<QWidget*>(m_btnLook), static_cast<QWidget*>(m_chkOpt),
          static_cast<QWidget*>(m_chkPage), static_cast<QWidget*>(m_btnAbout)})
        w->setEnabled(enabled);
    // Exit stays enabled; a close during a batch is handled by closeEvent.
    for (QAction* a : {m_open1, m_convert1, m_about1})
        a->setEnabled(enabled);
    // The rows stay readable and scrollable; only their check boxes are fixed.
    for (int i = 0; i < m_list->rowCount(); ++i) {
        // Only the user-checkable flag is cleared, so each check state stays visible but cannot
        // change.
        if (QTableWidgetItem* caption = m_list->item(i, kNameColumn))
            caption->setFlags(enabled ? caption->flags() | Qt::ItemIsUserCheckable
                                      : caption->flags() & ~Qt::ItemIsUserCheckable);
    }
}

// ---- The other handlers -------------------------------------------------------------------------

void TForm1::btnSavetoClick() {
    m_selFolder->exec();
    // An empty choice leaves the destination as it was.
    if (!m_selFolder->chosenFolder().isEmpty())
        m_inDes->setText(m_selFolder->chosenFolder());
    m_btnConv->setFocus();
}

void TForm1::btnLookClick() {
    const QString folder = m_inDes->text();
    // The destination is opened as typed; a folder that is not there gets "it does not exist".
    if (const QString why = ShellOpen(folder); !why.isEmpty())
        QMessageBox::warning(this, title(), QStringLiteral("Cannot open the folder %1: %2.").arg(folder, why));
}

void TForm1::btnHelpClick() {
    // A missing help page passes silently; only a page that exists but fails to open is reported.
    if (const QString why = OpenHelpPage(m_appDir); !why.isEmpty())
        QMessageBox::warning(this, title(),
                             QStringLiteral("Cannot open the help page %1: %2.").arg(HelpPagePath(m_appDir), why));
}

void TForm1::HelpFile1Click() {
    btnHelpClick();
}

void TForm1::btnAboutClick() {
    // The About button opens the window modally.
    m_about->exec();
}

void TForm1::About1Click() {
    // The menu entry shows About without blocking and brings it to the front.
    m_about->show();
    m_about->raise();
}

void TForm1::chkOptClick() {
    // A toggle takes effect on the engine context at once; btnConvClick reads both boxes again at
    // the start of a batch.
    m_driver->context().optimizeHtml = m_chkOpt->isChecked();
}

void TForm1::chkPageClick() {
    m_driver->context().pageMargin = m_chkPage->isChecked();
}

void TForm1::Open1Click() {
    // Goes through the button, so the button's batch guard and its enabled state apply.
    m_btnOpen->click();
}

void TForm1::Convert1Click() {
    // Before any folder is listed, Convert is disabled and the shortcut does nothing.
    if (m_btnConv->isEnabled())
        m_btnConv->click();
}

void TForm1::Exit1Click() {
    close();
}

bool TForm1::openSourceFolder(const QString& folder) {
    if (m_batchRunning)
        return false;
    const QFileInfo given(folder);
    // A given file stands for its folder, so a dropped document opens the folder that holds it.
    const QString clean = QDir::cleanPath(given.isFile() ? given.absolutePath() : given.absoluteFilePath());
    // The picker's directory list follows, so the next Open starts in this folder.
    m_folderDlg->directoryList()->setDirectory(clean);
    SourceSelection found;
    found.dir = LocalPath(clean);
    // cleanPath leaves no trailing "/" except on the root, so one is added here.
    if (found.dir.back() != '/')
        found.dir += '/';
    ListSourceFiles(found.dir, kDocumentMask, found.files, found.sizes);
    // An empty folder leaves the current selection and its rows untouched.
    if (found.files.empty()) {
        // Shown before the message, because this may run before the window is visible.
        show();
        QMessageBox::information(this, title(), QString::fromLatin1(kNoDocuments));
        return false;
    }
    m_sourceMask = kDocumentMask;
    m_source = std::move(found);
    showFiles();
    m_btnConv->setFocus();
    m_btnLook->setEnabled(false);
    return true;
}

void TForm1::setDestination(const QString& folder) {
    m_inDes->setText(folder);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The greeting appears on the first show only.
    if (!m_greeted) {
        m_greeted = true;
        showStatusText(QString::fromLatin1(kGreeting));
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (m_batchRunning) {
        // The batch sees the request after its current document and closes the window then.
        m_closeRequested = true;
        showStatusText(QStringLiteral("Stopping after the current document..."));
        // The close is ignored so the window stays open until RowDisplay stops the batch.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

QString TForm1::droppedFolder(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return QString();
    // The first local URL that is a folder, or a document matching the mask, decides; other URLs
    // are skipped.
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isDir())
            return info.absoluteFilePath();
        // Only the file name is matched against the mask; "notes.docx", for example, yields its
        // folder.
        if (info.isFile() && MaskMatchCount(LocalPath(info.fileName()), kDocumentMask) > 0)
            return info.absolutePath();
    }
    return QString();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    // A drop that yields no folder is not accepted and is refused.
    if (!m_batchRunning && !droppedFolder(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString folder = droppedFolder(event->mimeData());
    // Both conditions are checked again at drop time rather than trusting the drag-enter check.
    if (m_batchRunning || folder.isEmpty())
        return;
    event->acceptProposedAction();
    // Listed once the drop has finished: the listing may show a message box.
    QTimer::singleShot(0, this, [this, folder] { openSourceFolder(folder); });
}

} // namespace quillet
