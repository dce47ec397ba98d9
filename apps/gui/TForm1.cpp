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
#include <set>

namespace quillet {

namespace {

constexpr char kGreeting[] = "Open a folder containing your Word documents, and Convert them.";
constexpr char kNoDocuments[] = "There's no proper files in this folder";
constexpr char kFinished[] = "Conversion Finished.";
constexpr std::string_view kDocumentMask = "*.docx";

enum Column { kNameColumn, kSourceSizeColumn, kTargetSizeColumn, kStatusColumn, kColumnCount };

QString title() {
    return QString::fromLatin1(kApplicationTitle);
}

QTableWidgetItem* sizeItem(std::string_view text) {
    auto* item = new QTableWidgetItem(MessageText(text));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

TForm1::TForm1(const QString& appDir, QWidget* parent) : QMainWindow(parent) {
    // What the window needs before it can convert: the application folder, the working folder the
    // packages are extracted into, and the engine with both options on.
    m_appDir = appDir.isEmpty() ? PathText(platform::ApplicationDir()) : QDir::cleanPath(appDir);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    m_work = OpenWindowWorkFolder(LocalPath(m_appDir), LocalPath(cache));
    m_driver = std::make_unique<BatchDriver>(m_work->packageDir());
    PrepareEngine(m_driver->context(), true, true);

    // Extraction calls the pump between blocks, so the window repaints while a large package is read.
    // Both callbacks are process-wide: the application has one main window.
    platform::SetMessagePump([] { QCoreApplication::processEvents(); });
    platform::SetNotifier([this](std::string_view text) { QMessageBox::warning(this, title(), MessageText(text)); });

    buildWindow();
    buildMenu();

    m_selFolder = new TfrmSelFolder(this);
    m_about = new TfrmAbout(this);
    m_folderDlg = new TFolderDlg1(m_source, this);
    // Replaced by the document mask before the picker is first shown.
    m_folderDlg->setMask(QStringLiteral("*.doc"));
}

TForm1::~TForm1() {
    m_source.files.clear();
    m_source.sizes.clear();
    platform::SetMessagePump({});
    platform::SetNotifier({});
    m_driver.reset();
    m_work.reset();
}

void TForm1::buildWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral(" Quillet"));
    setFont(PreferredFont(font(), QStringLiteral("Tahoma"), 8));
    setAcceptDrops(true);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(4);

    // The tool band: source and destination on the left, the options on the right.
    auto* band = new QWidget(central);
    band->setObjectName(QStringLiteral("Panel1"));
    band->setFixedHeight(60);
    auto* grid = new QGridLayout(band);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    auto button = [band](const char* name, const QString& caption, int width) {
        auto* b = new QPushButton(caption, band);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedWidth(width);
        return b;
    };
    m_btnOpen = button("btnOpen", QStringLiteral("Open"), 75);
    m_inSrc = new QLineEdit(band);
    m_inSrc->setObjectName(QStringLiteral("inSrc"));
    m_inSrc->setEnabled(false);
    m_btnConv = button("btnConv", QStringLiteral("Convert"), 120);
    QFont bold = m_btnConv->font();
    bold.setBold(true);
    m_btnConv->setFont(bold);
    m_btnConv->setEnabled(false);

    m_btnSaveto = button("btnSaveto", QStringLiteral("Save to"), 75);
    m_inDes = new QLineEdit(band);
    m_inDes->setObjectName(QStringLiteral("inDes"));
    m_btnLook = button("btnLook", QStringLiteral("Open Result Folder"), 120);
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
    grid->setColumnMinimumWidth(3, 10);
    grid->addWidget(m_chkOpt, 0, 4, 1, 2);
    grid->addWidget(m_chkPage, 1, 4);
    grid->addWidget(m_btnAbout, 1, 5, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    column->addWidget(band);

    // The file list.
    m_list = new QTableWidget(0, kColumnCount, central);
    m_list->setObjectName(QStringLiteral("List1"));
    const char* headers[kColumnCount] = {"File Name", "Source Size", "Target Size", "Status"};
    const int widths[kColumnCount] = {240, 80, 80, 140};
    for (int c = 0; c < kColumnCount; ++c) {
        auto* header = new QTableWidgetItem(QString::fromLatin1(headers[c]));
        const bool sizes = c == kSourceSizeColumn || c == kTargetSizeColumn;
        header->setTextAlignment((sizes ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        m_list->setHorizontalHeaderItem(c, header);
        m_list->setColumnWidth(c, widths[c]);
    }
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideMiddle);
    column->addWidget(m_list, 1);

    // The status bar: document gauge, status line, batch progress, help.
    auto* status = new QWidget(central);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setFixedHeight(24);
    auto* row = new QHBoxLayout(status);
    row->setContentsMargins(3, 2, 3, 2);
    row->setSpacing(6);
    m_gauge = new QProgressBar(status);
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    m_gauge->setFixedWidth(100);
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
    setTabOrder(m_btnOpen, m_btnConv);
    setTabOrder(m_btnConv, m_btnSaveto);
    setTabOrder(m_btnSaveto, m_inDes);
    setTabOrder(m_inDes, m_btnLook);
    setTabOrder(m_btnLook, m_chkOpt);
    setTabOrder(m_chkOpt, m_chkPage);
    setTabOrder(m_chkPage, m_btnAbout);
    setTabOrder(m_btnAbout, m_list);

    connect(m_btnOpen, &QPushButton::clicked, this, &TForm1::btnOpenClick);
    connect(m_btnConv, &QPushButton::clicked, this, &TForm1::btnConvClick);
    connect(m_btnSaveto, &QPushButton::clicked, this, &TForm1::btnSavetoClick);
    connect(m_btnLook, &QPushButton::clicked, this, &TForm1::btnLookClick);
    connect(m_chkOpt, &QCheckBox::clicked, this, &TForm1::chkOptClick);
    connect(m_chkPage, &QCheckBox::clicked, this, &TForm1::chkPageClick);
    connect(m_btnAbout, &QPushButton::clicked, this, &TForm1::btnAboutClick);
    connect(m_btnHelp, &QToolButton::clicked, this, &TForm1::btnHelpClick);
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
    file->menuAction()->setVisible(false);
    help->menuAction()->setVisible(false);
    bar->hide();

    connect(m_open1, &QAction::triggered, this, &TForm1::Open1Click);
    connect(m_exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(m_convert1, &QAction::triggered, this, &TForm1::Convert1Click);
    connect(m_about1, &QAction::triggered, this, &TForm1::About1Click);
    connect(m_helpFile1, &QAction::triggered, this, &TForm1::HelpFile1Click);
}

// ---- The batch driver ---------------------------------------------------------------------------

void TForm1::btnOpenClick() {
    if (m_batchRunning)
        return;
    m_sourceMask = kDocumentMask;
    m_folderDlg->setWindowTitle(QStringLiteral("Select Folder of Word Documents"));
    m_folderDlg->setMask(PathText(m_sourceMask));
    m_folderDlg->exec();
    showFiles();
    m_btnConv->setFocus();
    m_btnLook->setEnabled(false);
}

void TForm1::showFiles() {
    show();
    showFileInfo1();
    m_list->setVisible(true);
    m_inSrc->setText(PathText(m_source.dir));
    m_inDes->setText(PathText(m_source.dir + "output/"));
    m_btnConv->setEnabled(true);
}

void TForm1::showFileInfo1() {
    m_list->setRowCount(0);
    const int count = static_cast<int>(m_source.files.size());
    m_list->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        auto* caption = new QTableWidgetItem(QStringLiteral("  ") + PathText(m_source.files[i]));
        caption->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        caption->setCheckState(Qt::Checked);
        m_list->setItem(i, kNameColumn, caption);
        const std::int64_t size = i < static_cast<int>(m_source.sizes.size()) ? m_source.sizes[i] : 0;
        m_list->setItem(i, kSourceSizeColumn, sizeItem(FormatSizeKB(size)));
    }
    for (std::int64_t size : m_source.sizes) {
        if (size > kBigFileBytes)
            showStatus(kBigFileWarning);
    }
}

void TForm1::btnConvClick() {
    if (m_batchRunning)
        return;
    try {
        m_outputDir = PrepareOutputDir(LocalPath(m_inDes->text()));
    } catch (const std::exception& e) {
        QMessageBox::critical(this, title(), MessageText(e.what()));
        return;
    }
    m_progress->setMaximum(static_cast<int>(m_source.files.size()) + 1);
    m_progress->setValue(1);
    m_gauge->setValue(0);
    m_gauge->show();
    m_driver->context().pageMargin = m_chkPage->isChecked();
    m_driver->context().optimizeHtml = m_chkOpt->isChecked();

    m_batchRunning = true;
    m_closeRequested = false;
    enableBatchInput(false);
    convertFiles();
    m_batchRunning = false;
    enableBatchInput(true);

    m_btnLook->setEnabled(true);
    m_btnLook->setFocus();
    m_gauge->hide();
    if (m_closeRequested)
        close();
}

void TForm1::convertFiles() {
    // Pages written by this batch: two documents whose names differ only in the extension's case
    // ("a.docx", "a.DOCX") would otherwise share one page.
    std::set<std::string> written;
    int failed = 0;
    QString lastFailure;
    const int count = std::min(m_list->rowCount(), static_cast<int>(m_source.files.size()));
    // No page or media folder of this batch may overwrite one of its sources.
    BatchSources sources;
    for (int i = 0; i < count; ++i) {
        const QTableWidgetItem* caption = m_list->item(i, kNameColumn);
        if (caption && caption->checkState() == Qt::Checked)
            sources.add(m_source.dir + m_source.files[i]);
    }
    m_driver->guardSources(&sources);
    const struct Unguard {
        BatchDriver& driver;
        ~Unguard() { driver.guardSources(nullptr); }
    } unguard{*m_driver};
    for (int i = 0; i < count; ++i) {
        // Results of an earlier batch go first, for checked and unchecked rows alike.
        delete m_list->takeItem(i, kStatusColumn);
        delete m_list->takeItem(i, kTargetSizeColumn);
        setRowResult(i, {}, {}, QString());

        const std::string& name = m_source.files[i];
        const QTableWidgetItem* caption = m_list->item(i, kNameColumn);
        if (caption && caption->checkState() == Qt::Checked) {
            const std::string outputPath = m_outputDir + OutputNameFor(name);
            bool converted = false;
            QString reason;
            try {
                if (!written.insert(outputPath).second)
                    throw EConversionError("Another document of this batch was already saved as " + outputPath);
                convFile(m_source.dir + name, outputPath);
                setRowResult(i, FormatSizeKB(FileSizeOf(outputPath)), kStatusOk, QString());
                converted = true;
            } catch (const std::exception& e) {
                reason = MessageText(ErrorMessage(e));
            } catch (...) {
                reason = QStringLiteral("Unknown error");
            }
            if (!converted) {
                setRowResult(i, kTargetError, kStatusError, reason);
                ++failed;
                lastFailure = PathText(name) + QStringLiteral(" failed: ") + reason;
                showStatusText(lastFailure);
            }
        } else {
            setRowResult(i, kTargetPassed, kStatusPassed, QString());
        }
        m_list->viewport()->repaint();
        m_progress->setValue(m_progress->value() + 1);
        m_progress->repaint();
        if (m_closeRequested)
            return;
    }

    QMessageBox::information(this, title(),
                             MessageText(ReplaceAll(kFinishedMessage, "\r\n", "\n")) + PathText(m_outputDir));
    m_progress->setValue(0);
    QString finished = QString::fromLatin1(kFinished);
    if (failed == 1)
        finished += ' ' + lastFailure;
    else if (failed > 1)
        finished += QStringLiteral(" %1 files failed; point at a row marked Error to see why.").arg(failed);
    showStatusText(finished);
}

void TForm1::convFile(const std::string& sourcePath, const std::string& outputPath) {
    m_driver->convFile(sourcePath, outputPath, *this);
}

void TForm1::showStatus(std::string_view text) {
    showStatusText(MessageText(text));
}

void TForm1::showStatusText(const QString& text) {
    m_lblMsg->setText(text);
    m_lblMsg->setToolTip(text);
    m_lblMsg->repaint();
    if (m_batchRunning)
        platform::PumpMessages();
}

void TForm1::showGauge(int percent) {
    m_gauge->setValue(percent);
    m_gauge->repaint();
    if (m_batchRunning)
        platform::PumpMessages();
}

void TForm1::setRowResult(int row, std::string_view targetSize, std::string_view status, const QString& reason) {
    if (!targetSize.empty() || !status.empty()) {
        m_list->setItem(row, kTargetSizeColumn, sizeItem(targetSize));
        auto* statusItem = new QTableWidgetItem(MessageText(status));
        statusItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_list->setItem(row, kStatusColumn, statusItem);
    }
    for (int c = 0; c < kColumnCount; ++c) {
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
    for (QAction* a : {m_open1, m_convert1, m_about1})
        a->setEnabled(enabled);
    // The rows stay readable and scrollable; only their check boxes are fixed.
    for (int i = 0; i < m_list->rowCount(); ++i) {
        if (QTableWidgetItem* caption = m_list->item(i, kNameColumn))
            caption->setFlags(enabled ? caption->flags() | Qt::ItemIsUserCheckable
                                      : caption->flags() & ~Qt::ItemIsUserCheckable);
    }
}

// ---- The other handlers -------------------------------------------------------------------------

void TForm1::btnSavetoClick() {
    m_selFolder->exec();
    if (!m_selFolder->chosenFolder().isEmpty())
        m_inDes->setText(m_selFolder->chosenFolder());
    m_btnConv->setFocus();
}

void TForm1::btnLookClick() {
    ShellOpen(m_inDes->text());
}

void TForm1::btnHelpClick() {
    OpenHelpPage(m_appDir);
}

void TForm1::HelpFile1Click() {
    OpenHelpPage(m_appDir);
}

void TForm1::btnAboutClick() {
    m_about->exec();
}

void TForm1::About1Click() {
    m_about->show();
    m_about->raise();
}

void TForm1::chkOptClick() {
    m_driver->context().optimizeHtml = m_chkOpt->isChecked();
}

void TForm1::chkPageClick() {
    m_driver->context().pageMargin = m_chkPage->isChecked();
}

void TForm1::Open1Click() {
    m_btnOpen->click();
}

void TForm1::Convert1Click() {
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
    const QString clean = QDir::cleanPath(given.isFile() ? given.absolutePath() : given.absoluteFilePath());
    m_folderDlg->directoryList()->setDirectory(clean);
    SourceSelection found;
    found.dir = LocalPath(clean);
    if (found.dir.back() != '/')
        found.dir += '/';
    ListSourceFiles(found.dir, kDocumentMask, found.files, found.sizes);
    if (found.files.empty()) {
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
    if (!m_greeted) {
        m_greeted = true;
        m_lblMsg->setText(QString::fromLatin1(kGreeting));
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (m_batchRunning) {
        // The batch sees the request after its current document and closes the window then.
        m_closeRequested = true;
        m_lblMsg->setText(QStringLiteral("Stopping after the current document..."));
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

QString TForm1::droppedFolder(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isDir())
            return info.absoluteFilePath();
        if (info.isFile() && MaskMatchCount(LocalPath(info.fileName()), kDocumentMask) > 0)
            return info.absolutePath();
    }
    return QString();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!m_batchRunning && !droppedFolder(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString folder = droppedFolder(event->mimeData());
    if (m_batchRunning || folder.isEmpty())
        return;
    event->acceptProposedAction();
    // Listed once the drop has finished: the listing may show a message box.
    QTimer::singleShot(0, this, [this, folder] { openSourceFolder(folder); });
}

} // namespace quillet
