// The window driven as a user drives it: controls found by their object names, pickers and message
// boxes answered while they are shown, batches run over real documents.

#include "AppInfo.h"
#include "DriveBox.h"
#include "ShellOpen.h"
#include "TFolderDlg1.h"
#include "TForm1.h"
#include "TNewDLBox.h"
#include "TfrmAbout.h"
#include "TfrmSelFolder.h"
#include "WindowWorkFolder.h"
#include "batch/Batch.h"
#include "common/ScratchDir.h"
#include "text/FileIO.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillet;

namespace {

// The samples are read from the source tree named at build time; tests copy them into the scratch
// folder rather than converting them in place.
const QString kSamples = QStringLiteral(QUILLET_SOURCE_DIR "/samples");

// Answers every message box the window shows with its default button, keeping the texts.
class MessageBoxAnswerer {
public:
    // The 5 ms timer keeps firing while a message box runs its own modal loop, so a box is
    // answered even though the click that opened it has not returned yet.
    MessageBoxAnswerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                // Marked, not remembered by address: a later box may take the place of an earlier one.
                if (box && box->isVisible() && !box->property("answered").toBool()) {
                    box->setProperty("answered", true);
                    texts << box->text();
                    // The accept is queued instead of made here, inside the scan over the
                    // top-level widgets; with the box as context, Qt drops the call if the box is
                    // destroyed first.
                    QTimer::singleShot(0, box, [box] { box->accept(); });
                }
            }
        });
        m_timer.start(5);
    }
    // Texts in the order the boxes appeared; tests compare both their count and their wording.
    QStringList texts;

private:
    // Owned by the answerer, so answering stops when the answerer goes out of scope; a test
    // creates it before the click that may show a box.
    QTimer m_timer;
};

// Runs action on the next modal window once it is shown (a picker, the About window).
void whenModal(std::function<void(QWidget*)> action) {
    // On the heap because it must outlive this call; it polls until a visible modal window exists,
    // then frees itself with deleteLater.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the action runs, so the action runs once even if it lets events through
        // while the modal is still shown.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start(5);
}

// Keeps the addresses the window asks the desktop to open, instead of opening them.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Qt calls the slot named "open" on this object for every "file" address handed to
    // QDesktopServices, so nothing is really launched.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Unset on destruction so that later tests hand their addresses to the desktop again.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public Q_SLOTS:
    // Its name must match the "open" string given to setUrlHandler.
    void open(const QUrl& url) { urls << url; }
};

// A file that cannot be opened reads as an empty array, which is why callers check for a non-empty
// page where it matters.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below root, as paths relative to it.
QStringList filesBelow(const QString& root) {
    // Only files are listed, so a folder left behind empty does not count, and the sort makes the
    // list comparable whatever order the iterator walks in.
    QStringList found;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

// A folder nobody may write into while it lives, root included (read-only mode, and the immutable
// flag where the file system has one). usable() is false where neither holds.
class ReadOnlyFolder {
public:
    // The write bits are dropped first and the immutable flag set after; for a user who passes
    // permission checks, such as root, only the flag keeps writes out, and usable() reports
    // whether either took effect.
    explicit ReadOnlyFolder(const QString& path) : m_path(path.toStdString()) {
        fs::create_directories(m_path);
        fs::permissions(m_path, fs::perms::owner_read | fs::perms::owner_exec);
        setImmutable(true);
    }
    // The flag is cleared before the mode is restored, because the mode of an immutable directory
    // cannot be changed; the restored rights let the scratch folder be removed afterwards.
    ~ReadOnlyFolder() {
        setImmutable(false);
        fs::permissions(m_path, fs::perms::owner_all);
    }
    bool usable() const { return ::access(m_path.c_str(), W_OK) != 0; }

private:
    // The current flags are read and only the immutable bit is changed, keeping the others; any
    // failure to open the folder or run the ioctl leaves the folder as it was.
    void setImmutable(bool on) {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    std::string m_path;
};

} // namespace

// QtTest runs the private slots in order, calling init before and cleanup after each one, so every
// test gets a new scratch folder and a new window.
class WindowTest : public QObject {
    Q_OBJECT

private:
    // Declared before the form; cleanup still resets the form first, because the form's work
    // folder lies below the scratch folder.
    std::unique_ptr<test::ScratchDir> m_scratch;
    std::unique_ptr<TForm1> m_form;

    // The relative part is appended as given, with no cleaning, so "out " keeps its trailing
    // space.
    QString scratch(const QString& relative = QString()) const {
        const QString root = QString::fromStdString(m_scratch->path().string());
        return relative.isEmpty() ? root : root + '/' + relative;
    }
    template <typename T>
    T* control(const char* name) const {
        T* found = m_form->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QTableWidget* list() const { return control<QTableWidget>("List1"); }
    QString cell(int row, int column) const {
        const QTableWidgetItem* item = list()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    // A folder below the scratch folder with copies of the named samples, and "broken.docx"
    // (not a package) when asked for.
    QString sourceFolder(const QString& name, const QStringList& samples, bool broken = false) const {
        // A sample is given as "from:to", for example "links:b" copies links.docx to b.docx;
        // without a colon both sections are the whole string, so "links" keeps its name.
        const QString dir = scratch(name);
        QDir().mkpath(dir);
        for (const QString& sample : samples) {
            const QString from = sample.section(':', 0, 0);
            const QString to = sample.section(':', -1);
            // QFile::copy does not overwrite an existing file, so a name listed twice keeps its
            // first copy.
            QFile::copy(kSamples + '/' + from + QStringLiteral(".docx"), dir + '/' + to + QStringLiteral(".docx"));
        }
        if (broken) {
            QFile file(dir + QStringLiteral("/broken.docx"));
            file.open(QIODevice::WriteOnly);
            // Plain text is not a zip package, which is what makes this row fail in the batch
            // tests.
            file.write("not a zip package");
        }
        return dir;
    }
    // Chooses folder in the source picker through "Open" and its "OK".
    void openWithPicker(const QString& folder) {
        // The answer is set up before the click, because the click shows the picker modally and
        // returns only once it is closed.
        whenModal([folder](QWidget* picker) {
            auto* dlg = qobject_cast<TFolderDlg1*>(picker);
            QVERIFY(dlg);
            dlg->directoryList()->setDirectory(folder);
            dlg->okButton()->click();
        });
        QTest::mouseClick(control<QPushButton>("btnOpen"), Qt::LeftButton);
    }
    void writeFile(const QString& path, qint64 size) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize fills the new file with zero bytes: its size is exact, but its content is not a
        // document.
        QVERIFY(file.resize(size));
    }

private Q_SLOTS:
    // Tests hide or close the window; without this, closing the last window would make the
    // application quit.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init() {
        m_scratch = std::make_unique<test::ScratchDir>("quillet-window");
        // The application folder must exist before the window is made, because the window creates
        // its working folder below its tmp/.
        QDir().mkpath(scratch(QStringLiteral("app")));
        m_form = std::make_unique<TForm1>(scratch(QStringLiteral("app")));
        m_form->show();
    }

    void cleanup() {
        // The window goes first so its working files are deleted before the scratch folder that
        // holds them.
        m_form.reset();
        m_scratch.reset();
    }

    void startUpStates() {
        QCOMPARE(m_form->windowTitle(), QStringLiteral(" Quillet"));
        QCOMPARE(m_form->appDir(), scratch(QStringLiteral("app")));
        // Each window extracts into a private folder below the application folder's tmp/.
        const QString work = QString::fromStdString(m_form->driver().workDir());
        // Checks the shape of the work path: below app/tmp/, named quillet-work- plus a part that
        // differs per window, and ending in "/package/".
        QVERIFY2(work.startsWith(scratch(QStringLiteral("app/tmp/quillet-work-"))) && work.endsWith("/package/"),
                 qPrintable(work));
        QVERIFY(m_form->driver().context().optimizeHtml);
        QVERIFY(m_form->driver().context().pageMargin);

        struct Expected {
            const char* name;
            const char* caption;
            bool enabled;
        };
        // Convert and Open Result Folder start disabled; listing a folder enables the first and a
        // finished batch the second.
        for (const Expected& e :
             {Expected{"btnOpen", "Open", true}, Expected{"btnConv", "Convert", false},
              Expected{"btnSaveto", "Save to", true}, Expected{"btnLook", "Open Result Folder", false},
              Expected{"btnAbout", "About...", true}}) {
            auto* button = control<QPushButton>(e.name);
            QCOMPARE(button->text(), QString::fromLatin1(e.caption));
            QCOMPARE(button->isEnabled(), e.enabled);
        }
        QVERIFY(control<QPushButton>("btnConv")->font().bold());
        QVERIFY(control<QPushButton>("btnAbout")->isFlat());
        QVERIFY(!control<QLineEdit>("inSrc")->isEnabled());
        QVERIFY(control<QLineEdit>("inDes")->isEnabled());
        QVERIFY(!control<QLineEdit>("inDes")->isReadOnly());
        for (const char* name : {"chkOpt", "chkPage"})
            QVERIFY(control<QCheckBox>(name)->isChecked());
        QCOMPARE(control<QCheckBox>("chkOpt")->text(), QStringLiteral("Optimize HTML"));
        QCOMPARE(control<QCheckBox>("chkPage")->text(), QStringLiteral("Page Margin"));

        QTableWidget* files = list();
        QCOMPARE(files->rowCount(), 0);
        const QStringList headers{"File Name", "Source Size", "Target Size", "Status", "Reason"};
        // Only the first four columns have a fixed width checked; the Reason column is checked by
        // its header alone.
        const int widths[] = {240, 80, 80, 60};
        QCOMPARE(files->columnCount(), 5);
        QCOMPARE(files->horizontalHeaderItem(4)->text(), headers[4]);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(files->horizontalHeaderItem(c)->text(), headers[c]);
            QCOMPARE(files->columnWidth(c), widths[c]);
        }
        QVERIFY(files->horizontalHeaderItem(1)->textAlignment() & Qt::AlignRight);
        QVERIFY(files->horizontalHeaderItem(2)->textAlignment() & Qt::AlignRight);
        QVERIFY(files->showGrid());
        QCOMPARE(files->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(files->editTriggers(), QAbstractItemView::NoEditTriggers);

        auto* gauge = control<QProgressBar>("Gauge1");
        QVERIFY(!gauge->isVisible());
        QCOMPARE(gauge->maximum(), 100);
        QCOMPARE(gauge->width(), 100);
        auto* progress = control<QProgressBar>("Progress1");
        QVERIFY(!progress->isVisible());
        QCOMPARE(progress->value(), 0);
        QCOMPARE(progress->maximum(), 100);
        QCOMPARE(progress->width(), 161);
        QCOMPARE(m_form->statusText(),
                 QStringLiteral("Open a folder containing your Word documents, and Convert them."));
        // The status line keeps its full text in its tooltip, which the fitting test relies on
        // when the shown text is cut.
        QCOMPARE(control<QLabel>("lblMsg")->toolTip(), m_form->statusText());
        auto* help = control<QToolButton>("btnHelp");
        QVERIFY(help->isEnabled() && help->text().isEmpty() && !help->icon().isNull() && help->autoRaise());

        // The menu is hidden; its entries are there with their captions.
        QVERIFY(!m_form->menuBar()->isVisible());
        // The menu bar is hidden but its actions are still found by object name and can be
        // triggered.
        const QList<std::pair<const char*, const char*>> entries{{"Open1", "&Open"},
                                                                 {"Exit1", "E&xit"},
                                                                 {"Convert1", "&Convert"},
                                                                 {"About1", "&About"},
                                                                 {"HelpFile1", "Help File"}};
        for (const auto& [name, caption] : entries)
            QCOMPARE(control<QAction>(name)->text(), QString::fromLatin1(caption));
        QCOMPARE(control<QMenu>("File1")->title(), QStringLiteral("&File"));
        QCOMPARE(control<QMenu>("Help1")->title(), QStringLiteral("&Help"));

        // The three other windows exist, hidden, with their captions.
        QVERIFY(!m_form->folderDlg1()->isVisible() && !m_form->frmSelFolder()->isVisible() &&
                !m_form->frmAbout()->isVisible());
        QCOMPARE(m_form->folderDlg1()->windowTitle(), QStringLiteral("Select Folder"));
        QCOMPARE(m_form->folderDlg1()->mask(), QStringLiteral("*.doc"));
        QCOMPARE(m_form->frmSelFolder()->windowTitle(), QStringLiteral("Select Save to Folder"));
        QCOMPARE(m_form->frmAbout()->windowTitle(), QStringLiteral("About"));
    }

    void listingSortsAndResetsTheDestination() {
        // Three documents, one renamed to an upper-case extension, a folder named like a document
        // and two files whose names only contain ".docx" or have another extension; the last two
        // must not be listed.
        const QString dir = sourceFolder(QStringLiteral("src"), {"links:b", "lists:A", "tables:c"});
        QFile::rename(dir + "/A.docx", dir + "/A.DOCX");
        QDir(dir).mkdir(QStringLiteral("old.docx"));
        QFile::copy(kSamples + "/links.docx", dir + "/report.docx.bak");
        QFile::copy(kSamples + "/links.docx", dir + "/notes.txt");

        QStringList pickerFiles;
        QString pickerCaption;
        whenModal([&](QWidget* picker) {
            auto* dlg = qobject_cast<TFolderDlg1*>(picker);
            pickerCaption = dlg->windowTitle();
            dlg->directoryList()->setDirectory(dir);
            for (int i = 0; i < dlg->fileList()->count(); ++i)
                pickerFiles << dlg->fileList()->item(i)->text();
            dlg->okButton()->click();
        });
        // A destination and an enabled result button are set beforehand so the test can see the
        // listing reset both.
        control<QLineEdit>("inDes")->setText(QStringLiteral("/somewhere/else"));
        control<QPushButton>("btnLook")->setEnabled(true);
        QTest::mouseClick(control<QPushButton>("btnOpen"), Qt::LeftButton);

        QCOMPARE(pickerCaption, QStringLiteral("Select Folder of Word Documents"));
        const QStringList names{"A.DOCX", "b.docx", "c.docx", "old.docx"};
        QCOMPARE(pickerFiles, names);
        QCOMPARE(list()->rowCount(), 4);
        for (int i = 0; i < 4; ++i) {
            // File names are shown with two leading spaces.
            QCOMPARE(cell(i, 0), QStringLiteral("  ") + names[i]);
            // A folder named like a document is listed unchecked and says what it is.
            QCOMPARE(list()->item(i, 0)->checkState(), i == 3 ? Qt::Unchecked : Qt::Checked);
            QCOMPARE(cell(i, 4), i == 3 ? QStringLiteral("a folder, not a document") : QStringLiteral("<none>"));
            const QString expectedSize =
                QString::fromStdString(SizeText(FileSizeOf((dir + '/' + names[i]).toStdString())));
            QCOMPARE(cell(i, 1), expectedSize);
            QVERIFY(list()->item(i, 1)->textAlignment() & Qt::AlignRight);
            QCOMPARE(cell(i, 2), QStringLiteral("<none>"));
        }
        QCOMPARE(m_form->source().dir, (dir + '/').toStdString());
        QCOMPARE(control<QLineEdit>("inSrc")->text(), dir + '/');
        // Listing sets the destination to the source folder plus "output/", discarding what was
        // typed before.
        QCOMPARE(control<QLineEdit>("inDes")->text(), dir + "/output/");
        QVERIFY(control<QPushButton>("btnConv")->isEnabled());
        QCOMPARE(m_form->focusWidget(), control<QPushButton>("btnConv"));
        QVERIFY(!control<QPushButton>("btnLook")->isEnabled());
    }

    void bigFileWarning_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("warned");
        // The warning starts strictly above 16 MiB: 16777216 bytes is silent and 16777217 bytes
        // warns.
        QTest::newRow("exactly 16 MiB") << qint64(16 * 1024 * 1024) << false;
        QTest::newRow("16 MiB and a byte") << qint64(16 * 1024 * 1024 + 1) << true;
    }
    void bigFileWarning() {
        QFETCH(qint64, size);
        QFETCH(bool, warned);
        const QString dir = sourceFolder(QStringLiteral("src"), {"links:small"});
        // The listing looks only at the size, so a zero-filled file of that size is enough.
        writeFile(dir + "/large.docx", size);
        openWithPicker(dir);
        const QString warning = QStringLiteral("Warning: Big file in list, conversion may be slow, please be patient.");
        // The status line shows the warning exactly when a file is too big, and the shown size of
        // row 0 ("large" sorts before "small") matches the file.
        QCOMPARE(m_form->statusText() == warning, warned);
        QCOMPARE(cell(0, 1), QString::fromStdString(SizeText(size)));
    }

    void sourcePickerRefusesAFolderWithoutDocuments() {
        const QString empty = scratch(QStringLiteral("empty"));
        QDir().mkpath(empty);
        // Created before the picker opens, because pressing OK in a folder without documents shows
        // a box while the picker is still modal.
        MessageBoxAnswerer answers;
        bool stayedOpen = false;
        whenModal([&](QWidget* picker) {
            auto* dlg = qobject_cast<TFolderDlg1*>(picker);
            dlg->directoryList()->setDirectory(empty);
            dlg->okButton()->click();
            // Read right after OK: the picker refuses the folder and stays open, so Cancel is what
            // closes it.
            stayedOpen = dlg->isVisible();
            dlg->cancelButton()->click();
        });
        QTest::mouseClick(control<QPushButton>("btnOpen"), Qt::LeftButton);
        QCOMPARE(answers.texts, QStringList{QStringLiteral("There's no proper files in this folder")});
        QVERIFY(stayedOpen);
        // The listing still runs after "Cancel": the folder chosen by "OK" and no rows.
        QCOMPARE(list()->rowCount(), 0);
        QCOMPARE(control<QLineEdit>("inSrc")->text(), empty + '/');
        QVERIFY(control<QPushButton>("btnConv")->isEnabled());
    }

    // With no folder chosen the source is empty and the destination becomes just "output/", a path
    // relative to the current folder.
    void cancellingTheFirstPickerLeavesAnEmptyList() {
        whenModal([](QWidget* picker) { qobject_cast<TFolderDlg1*>(picker)->cancelButton()->click(); });
        QTest::mouseClick(control<QPushButton>("btnOpen"), Qt::LeftButton);
        QCOMPARE(list()->rowCount(), 0);
        QCOMPARE(control<QLineEdit>("inSrc")->text(), QString());
        QCOMPARE(control<QLineEdit>("inDes")->text(), QStringLiteral("output/"));
        QVERIFY(control<QPushButton>("btnConv")->isEnabled());
    }

    void batchGivesOkPassedAndErrorRows() {
        const QString dir = sourceFolder(QStringLiteral("src"), {"links:good", "tables:skipped"}, true);
        openWithPicker(dir);
        // Rows are sorted, so "broken" comes before "good" and "skipped"; row 2 is then unchecked.
        QCOMPARE(list()->rowCount(), 3); // broken, good, skipped
        list()->item(2, 0)->setCheckState(Qt::Unchecked);
        const QString out = scratch(QStringLiteral("out"));
        // Spaces around the destination are trimmed before use, as the message text shows: it
        // names the path followed by a single "/".
        control<QLineEdit>("inDes")->setText(QStringLiteral("  ") + out + QStringLiteral("  "));

        MessageBoxAnswerer answers;
        QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);

        // "1 of 2" counts only checked rows: the unchecked row is neither converted nor counted.
        QCOMPARE(answers.texts,
                 QStringList{QStringLiteral("Files Conversion Finished.\nHTML files have been saved in \n") + out +
                             QStringLiteral("/\n\n1 of 2 documents failed: point at a row marked Error to see why.")});
        // The exact strings differ by row kind: a failed row shows "-", a skipped one " - " and "
        // Passed" with leading spaces.
        QCOMPARE(cell(0, 2), QStringLiteral("-"));
        QCOMPARE(cell(0, 3), QStringLiteral("Error"));
        // The cause in plain words in the row, the whole message, as the system gave it, in its tooltip.
        QCOMPARE(cell(0, 4), QStringLiteral("not a Word document"));
        // The row's reason is short; its tooltip, on the name and status cells alike, holds the
        // full message from the failing open.
        QCOMPARE(list()->item(0, 0)->toolTip(), QStringLiteral("Incomplete Zip File: not a ZIP package"));
        QVERIFY(!list()->item(0, 0)->toolTip().isEmpty());
        QCOMPARE(list()->item(0, 3)->toolTip(), list()->item(0, 0)->toolTip());
        const QString page = out + QStringLiteral("/good.htm");
        QCOMPARE(cell(1, 2), QString::fromStdString(SizeText(FileSizeOf(page.toStdString()))));
        QVERIFY(QFileInfo(page).size() > 0);
        QCOMPARE(cell(1, 3), QStringLiteral("OK"));
        QVERIFY(list()->item(1, 0)->toolTip().isEmpty());
        QCOMPARE(cell(2, 2), QStringLiteral(" - "));
        QCOMPARE(cell(2, 3), QStringLiteral(" Passed"));
        // Neither the failed nor the skipped document leaves any file in the destination.
        QCOMPARE(filesBelow(out), QStringList{QStringLiteral("good.htm")});

        QCOMPARE(control<QProgressBar>("Progress1")->value(), 0);
        QCOMPARE(control<QProgressBar>("Progress1")->maximum(), 4);
        QVERIFY(!control<QProgressBar>("Gauge1")->isVisible());
        QVERIFY(control<QPushButton>("btnLook")->isEnabled());
        // After a batch the focus moves to Open Result Folder.
        QCOMPARE(m_form->focusWidget(), control<QPushButton>("btnLook"));
        QCOMPARE(m_form->statusText(), QStringLiteral("Conversion Finished. broken.docx failed: not a Word document"));

        // A second batch with the converted row unchecked: its old results give way to " Passed".
        list()->item(1, 0)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);
        QCOMPARE(answers.texts.size(), 2);
        QCOMPARE(cell(1, 2), QStringLiteral(" - "));
        QCOMPARE(cell(1, 3), QStringLiteral(" Passed"));
        QCOMPARE(cell(0, 3), QStringLiteral("Error"));
    }

    void aDestinationThatCannotBeUsedStopsTheBatch() {
        openWithPicker(sourceFolder(QStringLiteral("src"), {"links:a"}));
        writeFile(scratch(QStringLiteral("file")), 1);
        // Lives to the end of this test, so its destructor restores the rights before cleanup
        // removes the scratch folder.
        const ReadOnlyFolder locked(scratch(QStringLiteral("locked")));
        struct Case {
            QString destination;
            QString message;
        };
        // "file" is a regular file, so no folder can be created below it.
        QList<Case> cases{{scratch(QStringLiteral("file/out")), QStringLiteral("Cannot create folder")}};
        // The locked case runs only where the folder really refuses writing.
        if (locked.usable())
            cases << Case{scratch(QStringLiteral("locked")), QStringLiteral("Cannot write into folder")};
        for (const Case& c : cases) {
            control<QLineEdit>("inDes")->setText(c.destination);
            MessageBoxAnswerer answers;
            QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);
            QCOMPARE(answers.texts.size(), 1);
            QVERIFY2(answers.texts[0].startsWith(c.message) && answers.texts[0].contains(c.destination),
                     qPrintable(answers.texts[0]));
            // A refused destination stops the batch before any row: no status is set and Open
            // Result Folder stays disabled.
            QCOMPARE(cell(0, 3), QStringLiteral("<none>"));
            QVERIFY(!control<QPushButton>("btnLook")->isEnabled());
            QVERIFY(control<QPushButton>("btnConv")->isEnabled());
        }
    }

    void aDeepNewDestinationIsCreated() {
        openWithPicker(sourceFolder(QStringLiteral("src"), {"links:a"}));
        // Three missing levels, all created by the batch.
        const QString deep = scratch(QStringLiteral("new/deeper/out"));
        control<QLineEdit>("inDes")->setText(deep);
        MessageBoxAnswerer answers;
        QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);
        QCOMPARE(cell(0, 3), QStringLiteral("OK"));
        QCOMPARE(filesBelow(deep), QStringList{QStringLiteral("a.htm")});
    }

    void nothingConvertedSaysSoAndCreatesNoFolder() {
        // Every row unchecked, then an empty list: no folder appears, and the box says why.
        openWithPicker(sourceFolder(QStringLiteral("src"), {"links:a", "lists:b"}));
        // Both rows are unchecked, so the batch has nothing to convert.
        for (int i = 0; i < 2; ++i)
            list()->item(i, 0)->setCheckState(Qt::Unchecked);
        const QString out = scratch(QStringLiteral("out"));
        control<QLineEdit>("inDes")->setText(out);
        MessageBoxAnswerer answers;
        QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);
        QCOMPARE(answers.texts, QStringList{QStringLiteral("No document is checked: nothing was converted.")});
        QCOMPARE(cell(1, 3), QStringLiteral(" Passed"));
        // The destination is not created when nothing is converted.
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(m_form->statusText(), QStringLiteral("Conversion Finished. Nothing was converted."));

        const QString before = QDir::currentPath();
        // A new window is made in the scratch folder as its current folder: cancelling the picker
        // leaves the relative "output/" destination, which would resolve to scratch/output.
        QDir::setCurrent(scratch());
        m_form = std::make_unique<TForm1>(scratch(QStringLiteral("app")));
        m_form->show();
        whenModal([](QWidget* picker) { qobject_cast<TFolderDlg1*>(picker)->cancelButton()->click(); });
        QTest::mouseClick(control<QPushButton>("btnOpen"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);
        // Restored before the checks, because a failing check returns at once and would leave the
        // current folder changed for the other tests.
        QDir::setCurrent(before);
        // The same answerer is still alive, so this second box is texts[1] and must read like the
        // first.
        QCOMPARE(answers.texts.size(), 2);
        QCOMPARE(answers.texts[1], answers.texts[0]);
        QVERIFY(!QFileInfo::exists(scratch(QStringLiteral("output"))));

        // Every checked row failed: the box does not claim that pages were saved.
        openWithPicker(sourceFolder(QStringLiteral("bad"), {}, true));
        control<QLineEdit>("inDes")->setText(out);
        QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);
        QCOMPARE(answers.texts.size(), 3);
        QCOMPARE(answers.texts[2], QStringLiteral("Files Conversion Finished.\nNo HTML file was saved.\n\n1 of 1 "
                                                  "documents failed: point at a row marked Error to see why."));
    }

    void aFailedReconversionSaysThePageIsTheOldOne() {
        const QString dir = sourceFolder(QStringLiteral("src"), {"picture:a", "picture:b", "links:c"});
        openWithPicker(dir);
        const QString out = scratch(QStringLiteral("out"));
        control<QLineEdit>("inDes")->setText(out);
        MessageBoxAnswerer answers;
        QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);
        const QByteArray firstPage = readAll(out + QStringLiteral("/a.htm"));
        // The first page must be there, or comparing it with the later page would prove nothing.
        QVERIFY(!firstPage.isEmpty());
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/b.media/image1.png")));

        // a is damaged now, b has lost its picture: a keeps its old page and says so; b's media
        // folder goes with the picture.
        QFile::remove(dir + QStringLiteral("/a.docx"));
        writeFile(dir + QStringLiteral("/a.docx"), 0);
        // Removed first because QFile::copy does not overwrite; b becomes a document without a
        // picture.
        QFile::remove(dir + QStringLiteral("/b.docx"));
        QFile::copy(kSamples + QStringLiteral("/links.docx"), dir + QStringLiteral("/b.docx"));
        QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);

        QCOMPARE(cell(0, 3), QStringLiteral("Error"));
        QCOMPARE(cell(0, 4), QStringLiteral("the file is empty; the page on disk is the old one"));
        // Byte-for-byte the page from the first batch: a failed conversion leaves the old page
        // untouched.
        QCOMPARE(readAll(out + QStringLiteral("/a.htm")), firstPage);
        QCOMPARE(cell(1, 3), QStringLiteral("OK"));
        // b.media is gone with b's picture, while a.media stays with a's old page.
        QCOMPARE(filesBelow(out), (QStringList{"a.htm", "a.media/image1.png", "b.htm", "c.htm"}));
        QCOMPARE(answers.texts.size(), 2);
        QVERIFY2(answers.texts[1].endsWith(QStringLiteral("1 of 3 documents failed: point at a row marked Error to "
                                                          "see why.\nFor 1 of them the page on disk is the old one.")),
                 qPrintable(answers.texts[1]));
    }

    void theListFollowsTheRowBeingConverted() {
        QStringList samples;
        // Two-digit numbers make the name order the same as the numeric order, d10 to d39, so row
        // i is document i+10.
        for (int i = 10; i < 40; ++i)
            samples << QStringLiteral("links:d%1").arg(i);
        openWithPicker(sourceFolder(QStringLiteral("src"), samples));
        control<QLineEdit>("inDes")->setText(scratch(QStringLiteral("out")));
        // Whenever the batch lets events through, the row being converted is in view.
        QList<int> hidden;
        QTimer probe;
        // The first row without a status is taken as the one being converted; its first cell must
        // intersect the viewport each time the batch lets events through.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!m_form->batchRunning())
                return;
            for (int i = 0; i < list()->rowCount(); ++i)
                if (cell(i, 3) == QStringLiteral("<none>")) {
                    if (!list()->viewport()->rect().intersects(list()->visualItemRect(list()->item(i, 0))))
                        hidden << i;
                    break;
                }
        });
        probe.start(0);
        MessageBoxAnswerer answers;
        QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);
        probe.stop();
        QCOMPARE(hidden, QList<int>());
        // At the end the list has scrolled to the last of the 30 rows.
        QVERIFY(list()->viewport()->rect().intersects(list()->visualItemRect(list()->item(29, 0))));
    }

    void theStatusLineFitsAtTheDefaultSize() {
        // A long folder name and a failure: the line shows the start and the end, the tooltip all.
        const QString dir = sourceFolder(QStringLiteral("a-folder-with-a-rather-long-name/and-another-level-below-it/"
                                                        "and-one-more-to-make-the-path-long"),
                                         {}, true);
        openWithPicker(dir);
        // The default window size the fitting check depends on.
        QCOMPARE(m_form->size(), QSize(605, 407));
        auto* label = control<QLabel>("lblMsg");
        const QString full = dir + QStringLiteral("/broken.docx");
        m_form->showStatusText(QStringLiteral("Opening ") + full);
        // The shown text fits the label's width yet keeps both the start and the end; the tooltip
        // keeps it whole.
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
        QVERIFY(label->text().startsWith(QStringLiteral("Opening ")));
        QVERIFY(label->text().endsWith(QStringLiteral("broken.docx")));
        QCOMPARE(label->toolTip(), QStringLiteral("Opening ") + full);
        // Wider, the line shows more.
        const QString cut = label->text();
        m_form->resize(1600, 407);
        // QTRY_VERIFY waits, because the label is refitted only after the resize has been handled
        // by the event loop.
        QTRY_VERIFY(label->text().size() > cut.size());
    }

    void inputIsDisabledWhileABatchRuns() {
        const QString dir = sourceFolder(QStringLiteral("src"), {"links:a", "lists:b"});
        openWithPicker(dir);
        control<QLineEdit>("inDes")->setText(scratch(QStringLiteral("out")));

        // Looks at the window, and tries to start things, each time the batch lets events through.
        QStringList enabledDuringBatch;
        bool gaugeShown = false;
        bool probed = false;
        QTimer probe;
        // Timer 0 fires on every pass of the event loop, here only the passes made while the batch
        // runs.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!m_form->batchRunning())
                return;
            probed = true;
            for (const char* name : {"btnOpen", "btnConv", "btnSaveto", "btnLook", "btnAbout"})
                if (control<QPushButton>(name)->isEnabled())
                    enabledDuringBatch << QString::fromLatin1(name);
            for (const char* name : {"chkOpt", "chkPage"})
                if (control<QCheckBox>(name)->isEnabled())
                    enabledDuringBatch << QString::fromLatin1(name);
            if (control<QLineEdit>("inDes")->isEnabled())
                enabledDuringBatch << QStringLiteral("inDes");
            for (const char* name : {"Open1", "Convert1", "About1"})
                if (control<QAction>(name)->isEnabled())
                    enabledDuringBatch << QString::fromLatin1(name);
            // Rows stop being checkable while the batch runs, not just the buttons.
            if (list()->item(1, 0)->flags() & Qt::ItemIsUserCheckable)
                enabledDuringBatch << QStringLiteral("row check box");
            gaugeShown = gaugeShown || control<QProgressBar>("Gauge1")->isVisible();
            // None of these may reach the batch.
            QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);
            control<QAction>("Convert1")->trigger();
            QTest::mouseClick(control<QCheckBox>("chkOpt"), Qt::LeftButton);
            QVERIFY(!m_form->openSourceFolder(dir));
        });
        probe.start(0);
        MessageBoxAnswerer answers;
        QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);
        probe.stop();

        // Without this, the empty list below could mean the probe never saw the batch.
        QVERIFY(probed);
        QVERIFY(gaugeShown);
        QCOMPARE(enabledDuringBatch, QStringList());
        // One box shows that none of the probe's tries started a second batch.
        QCOMPARE(answers.texts.size(), 1); // one batch, one finish message
        // Still checked: the probe's clicks on the check box had no effect.
        QVERIFY(control<QCheckBox>("chkOpt")->isChecked());
        QCOMPARE(cell(0, 3), QStringLiteral("OK"));
        QCOMPARE(cell(1, 3), QStringLiteral("OK"));
        // Everything is back once the batch is over.
        for (const char* name : {"btnOpen", "btnConv", "btnSaveto", "btnLook", "btnAbout"})
            QVERIFY(control<QPushButton>(name)->isEnabled());
        QVERIFY(control<QLineEdit>("inDes")->isEnabled());
        QVERIFY(list()->item(1, 0)->flags() & Qt::ItemIsUserCheckable);
    }

    void closingDuringABatchStopsAfterTheCurrentDocument() {
        const QString dir = sourceFolder(QStringLiteral("src"), {"links:a", "lists:b", "tables:c"});
        openWithPicker(dir);
        const QString out = scratch(QStringLiteral("out"));
        control<QLineEdit>("inDes")->setText(out);

        bool closeAsked = false;
        bool closedAtOnce = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // Asked only once; close() is refused while the batch runs, so it returns false.
            if (m_form->batchRunning() && !closeAsked) {
                closeAsked = true;
                closedAtOnce = m_form->close();
            }
        });
        closer.start(0);
        MessageBoxAnswerer answers;
        QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);
        closer.stop();

        QVERIFY(closeAsked);
        QVERIFY(!closedAtOnce);
        // The window hides at once even though it refused to close.
        QVERIFY(!m_form->isVisible());
        // A batch stopped this way shows no finish box.
        QCOMPARE(answers.texts, QStringList());
        QCOMPARE(cell(0, 3), QStringLiteral("OK"));
        // Only the document being converted when close was asked is finished; the later rows keep
        // no status.
        QCOMPARE(cell(1, 3), QStringLiteral("<none>"));
        QCOMPARE(cell(2, 3), QStringLiteral("<none>"));
        QCOMPARE(filesBelow(out), QStringList{QStringLiteral("a.htm")});

        // Ending the application leaves no working files.
        const fs::path work = fs::path(m_form->driver().workDir()).parent_path().parent_path();
        // The extracted package is present here, so its removal below proves something.
        QVERIFY(fs::is_directory(work / "package" / "word"));
        m_form.reset();
        // Destroying the window deletes its whole work folder, and nothing is left under the
        // application folder.
        QVERIFY(!fs::exists(work));
        QCOMPARE(filesBelow(scratch(QStringLiteral("app"))), QStringList());
    }

    void destinationPickerKeepsItsLastChoice() {
        openWithPicker(sourceFolder(QStringLiteral("src"), {"links:a"}));
        auto* inDes = control<QLineEdit>("inDes");
        inDes->setText(QStringLiteral("typed"));
        // An empty folder means pressing Cancel in the destination picker instead of choosing.
        auto answer = [](const QString& folder) {
            whenModal([folder](QWidget* picker) {
                auto* dlg = qobject_cast<TfrmSelFolder*>(picker);
                QVERIFY(dlg);
                if (folder.isEmpty()) {
                    dlg->cancelButton()->click();
                } else {
                    dlg->directoryList()->setDirectory(folder);
                    dlg->okButton()->click();
                }
            });
        };
        answer(QString());
        QTest::mouseClick(control<QPushButton>("btnSaveto"), Qt::LeftButton);
        // Cancelling before any choice keeps the typed text, and the focus moves to Convert.
        QCOMPARE(inDes->text(), QStringLiteral("typed"));
        QCOMPARE(m_form->focusWidget(), control<QPushButton>("btnConv"));

        answer(scratch());
        QTest::mouseClick(control<QPushButton>("btnSaveto"), Qt::LeftButton);
        QCOMPARE(inDes->text(), scratch()); // as the list gives it: no "/" added

        inDes->setText(QStringLiteral("typed again"));
        answer(QString());
        QTest::mouseClick(control<QPushButton>("btnSaveto"), Qt::LeftButton);
        // Cancelling after an earlier choice puts that choice back, replacing what was typed
        // since.
        QCOMPARE(inDes->text(), scratch());
    }

    void directoryListAndDriveBox() {
        TNewDLBox* dirs = m_form->frmSelFolder()->directoryList();
        const QString root = scratch(QStringLiteral("tree"));
        QDir().mkpath(root + "/Zeta");
        QDir().mkpath(root + "/alpha");
        QDir().mkpath(root + "/Beta");
        dirs->setDirectory(root);
        QCOMPARE(dirs->directory(), root);
        QTreeWidgetItem* current = dirs->currentItem();
        QStringList children;
        for (int i = 0; i < current->childCount(); ++i)
            children << current->child(i)->text(0);
        // Subfolders are sorted without regard to case: alpha, Beta, Zeta, where plain code order
        // would put Beta and Zeta first.
        QCOMPARE(children, (QStringList{"alpha", "Beta", "Zeta"}));

        // One click opens a folder: a subfolder, or a folder of the path above.
        QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, dirs->visualItemRect(current->child(1)).center());
        QCOMPARE(dirs->directory(), root + "/Beta");
        QTreeWidgetItem* parentLine = dirs->currentItem()->parent();
        QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, dirs->visualItemRect(parentLine).center());
        QCOMPARE(dirs->directory(), root);
        // A path that does not exist leaves the list on the folder it showed.
        dirs->setDirectory(root + "/gone/deeper");
        QCOMPARE(dirs->directory(), root);

        DriveBox* drives = m_form->frmSelFolder()->driveBox();
        QCOMPARE(drives->objectName(), QStringLiteral("Drive1"));
        // At least the root "/" and the two named places, which are the last two entries with a
        // leading space.
        QVERIFY(drives->count() >= 3);
        QCOMPARE(drives->itemText(drives->count() - 2), QStringLiteral(" My Documents"));
        QCOMPARE(drives->itemText(drives->count() - 1), QStringLiteral(" Desktop"));
        QCOMPARE(drives->itemText(0), QStringLiteral("/"));
        QVERIFY(!drives->itemIcon(drives->count() - 1).isNull());

        // " Desktop" opens the desktop folder (or, where it does not exist, the nearest folder above).
        QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // Walks up until it reaches a folder that exists, as the box does for a missing desktop.
        while (!QFileInfo(desktop).isDir())
            desktop = QFileInfo(desktop).absolutePath();
        // Drive1Change is called with the index directly rather than through a click on the box.
        m_form->frmSelFolder()->Drive1Change(drives->count() - 1);
        QCOMPARE(dirs->directory(), QDir::cleanPath(desktop));
        m_form->frmSelFolder()->Drive1Change(0);
        QCOMPARE(dirs->directory(), QStringLiteral("/"));
    }

    void helpAndResultFolderOpenThroughTheDesktop() {
        UrlRecorder opened;
        QTest::mouseClick(control<QToolButton>("btnHelp"), Qt::LeftButton);
        control<QAction>("HelpFile1")->trigger();
        // Without app/help.htm neither the button nor the menu entry opens anything.
        QCOMPARE(opened.urls, QList<QUrl>()); // no help page, nothing happens

        const QString page = scratch(QStringLiteral("app/help.htm"));
        writeFile(page, 10);
        QTest::mouseClick(control<QToolButton>("btnHelp"), Qt::LeftButton);
        control<QAction>("HelpFile1")->trigger();
        // Both ways open the same file address, once each.
        QCOMPARE(opened.urls, (QList<QUrl>{QUrl::fromLocalFile(page), QUrl::fromLocalFile(page)}));

        // "Open Result Folder" opens the destination exactly as typed.
        opened.urls.clear();
        // The trailing space is part of the folder name: unlike the batch, the result button does
        // not trim the destination.
        QDir().mkpath(scratch(QStringLiteral("out ")));
        control<QLineEdit>("inDes")->setText(scratch(QStringLiteral("out ")));
        control<QPushButton>("btnLook")->setEnabled(true);
        QTest::mouseClick(control<QPushButton>("btnLook"), Qt::LeftButton);
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(scratch(QStringLiteral("out ")))});
    }

    void actionsThatFailSaySo() {
        MessageBoxAnswerer answers;
        control<QLineEdit>("inDes")->setText(scratch(QStringLiteral("missing")));
        control<QPushButton>("btnLook")->setEnabled(true);
        QTest::mouseClick(control<QPushButton>("btnLook"), Qt::LeftButton);
        // QTRY_COMPARE waits because the box may appear only after the click has returned.
        QTRY_COMPARE(answers.texts.size(), 1);
        QCOMPARE(answers.texts[0], QStringLiteral("Cannot open the folder ") + scratch(QStringLiteral("missing")) +
                                       QStringLiteral(": it does not exist."));

        // No program on the path to hand the help page to.
        const QString page = scratch(QStringLiteral("app/help.htm"));
        writeFile(page, 10);
        const QByteArray path = qgetenv("PATH");
        // With PATH pointing at the scratch folder no program can be found to open the page; it is
        // restored right after the trigger, before the checks that may return early.
        qputenv("PATH", scratch().toLocal8Bit());
        control<QAction>("HelpFile1")->trigger();
        qputenv("PATH", path);
        QTRY_COMPARE(answers.texts.size(), 2);
        QCOMPARE(answers.texts[1], QStringLiteral("Cannot open the help page ") + page +
                                       QStringLiteral(": no program to open it was found."));
    }

    void helpPageOfAnInstalledCopy() {
        const QString prefix = scratch(QStringLiteral("usr"));
        QDir().mkpath(prefix + "/bin");
        QDir().mkpath(prefix + "/share/quillet");
        writeFile(prefix + "/share/quillet/help.htm", 10);
        // From a bin folder the help page is looked for at ../share/quillet/help.htm.
        QCOMPARE(HelpPagePath(prefix + "/bin"), prefix + "/share/quillet/help.htm");
        QVERIFY(IsInstalledCopy((prefix + "/bin").toStdString()));
        // The application folder of the tests does not count as an installed copy.
        QVERIFY(!IsInstalledCopy(scratch(QStringLiteral("app")).toStdString()));
    }

    void aboutWindow() {
        bool modal = false;
        QString text;
        bool banner = false;
        // The checks run inside the action, because the window is closed and its state gone once
        // the click returns.
        whenModal([&](QWidget* w) {
            modal = w == m_form->frmAbout();
            text = w->findChild<QPlainTextEdit*>(QStringLiteral("memAbout"))->toPlainText();
            banner = !w->findChild<QLabel*>(QStringLiteral("imgBanner"))->pixmap().isNull();
            auto* close = w->findChild<QPushButton*>(QStringLiteral("btnClose"));
            QCOMPARE(close->text(), QStringLiteral("Close"));
            close->click();
        });
        QTest::mouseClick(control<QPushButton>("btnAbout"), Qt::LeftButton);
        QVERIFY(modal);
        QVERIFY(banner);
        QVERIFY(text.contains(QStringLiteral("Quillet")));
        QVERIFY(text.contains(QStringLiteral("Version 1.1 (build 100628)")));
        // The release both programs' --version give.
        QVERIFY(text.contains(QStringLiteral("Release " QUILLET_VERSION)));
        QVERIFY(!m_form->frmAbout()->isVisible());

        // The menu entry shows it without making it modal.
        control<QAction>("About1")->trigger();
        QVERIFY(m_form->frmAbout()->isVisible());
        QVERIFY(!m_form->frmAbout()->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        m_form->frmAbout()->close();
    }

    void optionsFollowTheirCheckBoxes() {
        // Each click flips only its own option in the driver's context.
        QTest::mouseClick(control<QCheckBox>("chkOpt"), Qt::LeftButton);
        QVERIFY(!m_form->driver().context().optimizeHtml);
        QVERIFY(m_form->driver().context().pageMargin);
        QTest::mouseClick(control<QCheckBox>("chkPage"), Qt::LeftButton);
        QVERIFY(!m_form->driver().context().pageMargin);
        QTest::mouseClick(control<QCheckBox>("chkOpt"), Qt::LeftButton);
        QVERIFY(m_form->driver().context().optimizeHtml);
    }

    void hiddenMenuEntries() {
        // "&Convert" acts only while "Convert" is enabled.
        MessageBoxAnswerer answers;
        // Before any listing Convert is disabled, so the action shows no box and no destination is
        // set.
        control<QAction>("Convert1")->trigger();
        QCOMPARE(answers.texts, QStringList());
        QCOMPARE(m_form->outputDir(), std::string());

        // "&Open" presses "Open"; its shortcut works though the menu is hidden.
        QCOMPARE(control<QAction>("Open1")->shortcut(), QKeySequence(QKeySequence::Open));
        bool pickerShown = false;
        whenModal([&](QWidget* picker) {
            pickerShown = qobject_cast<TFolderDlg1*>(picker) != nullptr;
            qobject_cast<TFolderDlg1*>(picker)->cancelButton()->click();
        });
        // The action opens the same picker as the button; cancelling it still enables Convert.
        control<QAction>("Open1")->trigger();
        QVERIFY(pickerShown);
        QVERIFY(control<QPushButton>("btnConv")->isEnabled());

        // Exit hides the window; setQuitOnLastWindowClosed(false) keeps the application running.
        control<QAction>("Exit1")->trigger();
        QVERIFY(!m_form->isVisible());
    }

    void droppingAFolderListsIt() {
        const QString dir = sourceFolder(QStringLiteral("dropped"), {"links:a", "lists:b"});
        // The drop is sent only if the enter event was accepted, as a real drag would be, and
        // false tells a refused drag apart.
        auto drop = [this](const QString& path) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(path)});
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_form.get(), &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_form.get(), &dropped);
            // Events are processed once so any work queued by the drop has run before the checks.
            QCoreApplication::processEvents();
            return true;
        };
        QVERIFY(drop(dir));
        QCOMPARE(list()->rowCount(), 2);
        QCOMPARE(control<QLineEdit>("inSrc")->text(), dir + '/');
        QCOMPARE(control<QLineEdit>("inDes")->text(), dir + "/output/");

        // A dropped document lists its folder.
        const QString other = sourceFolder(QStringLiteral("other"), {"tables:t"});
        // Dropping a document lists the folder it is in.
        QVERIFY(drop(other + "/t.docx"));
        QCOMPARE(list()->rowCount(), 1);
        QCOMPARE(cell(0, 0), QStringLiteral("  t.docx"));
        // So does one named on the command line.
        QVERIFY(m_form->openSourceFolder(dir + "/a.docx"));
        QCOMPARE(control<QLineEdit>("inSrc")->text(), dir + '/');
        // Back to the "other" folder, so the list again has one row for the checks below.
        QVERIFY(drop(other));

        // Other files are refused; a folder without documents says so and keeps the list.
        QVERIFY(!drop(kSamples + "/README.md"));
        const QString empty = scratch(QStringLiteral("empty"));
        QDir().mkpath(empty);
        MessageBoxAnswerer answers;
        QVERIFY(drop(empty));
        QTRY_COMPARE(answers.texts, QStringList{QStringLiteral("There's no proper files in this folder")});
        // A dropped folder without documents shows the box and leaves the earlier list of one row.
        QCOMPARE(list()->rowCount(), 1);
    }

    void twoWindowsNeverShareAWorkingFolder() {
        // A second window on the same application folder gets its own working folder.
        auto second = std::make_unique<TForm1>(scratch(QStringLiteral("app")));
        const std::string secondFolder = second->driver().workDir();
        QVERIFY(secondFolder != m_form->driver().workDir());
        QVERIFY(fs::is_directory(secondFolder));
        second.reset();
        // Destroying one window removes only its own working folder.
        QVERIFY(!fs::exists(secondFolder));
        QVERIFY(fs::is_directory(m_form->driver().workDir()));
    }

    void pagesMatchTheCommandLine_data() {
        QTest::addColumn<bool>("corpus");
        QTest::addColumn<bool>("options");
        QTest::newRow("samples, both options on") << false << true;
        QTest::newRow("samples, both options off") << false << false;
        QTest::newRow("corpus, both options on") << true << true;
        QTest::newRow("corpus, both options off") << true << false;
    }
    void pagesMatchTheCommandLine() {
        QFETCH(bool, corpus);
        QFETCH(bool, options);
        // Real documents are only read, so the corpus is listed where it is.
        const QString dir = corpus ? QDir::cleanPath(QStringLiteral(QUILLET_SOURCE_DIR "/../shared/corpus"))
                                   : sourceFolder(QStringLiteral("src"), {"links", "lists", "picture", "tables"});
        if (corpus && !QFileInfo(dir).isDir())
            QSKIP("no corpus beside the checkout");
        openWithPicker(dir);
        // The options are turned off by clicking the check boxes, the way a user would.
        if (!options) {
            QTest::mouseClick(control<QCheckBox>("chkOpt"), Qt::LeftButton);
            QTest::mouseClick(control<QCheckBox>("chkPage"), Qt::LeftButton);
        }
        const QString windowOut = scratch(QStringLiteral("window"));
        control<QLineEdit>("inDes")->setText(windowOut);
        MessageBoxAnswerer answers;
        QTest::mouseClick(control<QPushButton>("btnConv"), Qt::LeftButton);
        QCOMPARE(answers.texts.size(), 1);
        int failed = 0;
        for (int i = 0; i < list()->rowCount(); ++i)
            failed += cell(i, 3) == QStringLiteral("Error");

        const QString cliOut = scratch(QStringLiteral("cli"));
        QStringList args{QStringLiteral("-q"), QStringLiteral("-o"), cliOut};
        if (!options)
            args << QStringLiteral("--no-optimize") << QStringLiteral("--no-page-margin");
        args << dir;
        QProcess cli;
        cli.start(QStringLiteral(QUILLET_CLI), args);
        // Waits up to 300000 ms, five minutes, for the command line to finish.
        QVERIFY(cli.waitForFinished(300000));
        // The command line is expected to exit with 0 when every document converted and 1
        // otherwise.
        QCOMPARE(cli.exitCode(), failed == 0 ? 0 : 1);

        const QStringList files = filesBelow(windowOut);
        QCOMPARE(files, filesBelow(cliOut));
        QCOMPARE(files.filter(QRegularExpression(QStringLiteral("\\.htm$"))).size(), list()->rowCount() - failed);
        if (!corpus) {
            QVERIFY(files.contains(QStringLiteral("picture.media/image1.png")));
            // Four sample pages plus the one picture of the picture sample make five files.
            QCOMPARE(files.size(), 5);
        }
        // Every file the window wrote must be byte-for-byte the one the command line wrote.
        for (const QString& file : files)
            QVERIFY2(readAll(windowOut + '/' + file) == readAll(cliOut + '/' + file), qPrintable(file));
    }
};

// QTEST_MAIN creates the application object and runs the slots; the moc file included after it
// holds the code for the Q_OBJECT classes declared in this file.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
