#pragma once
// The main window: the options, the file list of the chosen source folder, the batch that converts
// its checked documents, and the progress display. The batch itself is the core's
// (BatchDriver::convertFiles), as the command line runs it; the window shows its rows as they go.

#include "SourceSelection.h"
#include "batch/Batch.h"

#include <QMainWindow>
#include <memory>
#include <string>
#include <string_view>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace quillet {

class TFolderDlg1;
class TfrmAbout;
class TfrmSelFolder;
class WorkFolder;

class TForm1 : public QMainWindow, public StatusSink {
    Q_OBJECT
public:
    // appDir is the application folder, which holds the help page and the working folder; empty
    // means the folder of the running executable. Creates the destination picker, the About window
    // and the source picker, all hidden. Raises EInOutError when no working folder can be used.
    explicit TForm1(const QString& appDir = QString(), QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- The batch driver ----
    // "Open": shows the source picker for .docx documents, then lists what it chose (also after
    // "Cancel"), gives "Convert" the focus and disables "Open Result Folder".
    void btnOpenClick();
    // Fills the file list from the source selection and resets the source and destination boxes.
    void showFiles();
    // Rebuilds the rows: one checked row per listed document, with its size.
    void showFileInfo1();
    // "Convert": prepares the output folder and runs the batch over the rows. Input that could
    // reach the batch is disabled until it ends.
    void btnConvClick();
    // The batch over the rows, each row's result shown as soon as it is known; stops after the
    // current document when the window is being closed.
    void convertFiles();
    // Converts one document into the page at outputPath, as a batch does. Errors propagate.
    void convFile(const std::string& sourcePath, const std::string& outputPath);
    // Puts text in the status line and repaints it at once. A text too long for the line is cut in
    // the middle; the line's tooltip holds it whole.
    void showStatus(std::string_view text) override;
    void showStatusText(const QString& text);
    // The last text put in the status line, whole.
    const QString& statusText() const { return m_statusText; }
    // Sets the per-document gauge and repaints it at once.
    void showGauge(int percent) override;

    // ---- The other handlers ----
    void btnSavetoClick();
    void btnLookClick();
    void btnHelpClick();
    void HelpFile1Click();
    void btnAboutClick();
    void About1Click();
    void chkOptClick();
    void chkPageClick();
    void Open1Click();
    void Convert1Click();
    void Exit1Click();

    // Lists the documents of folder (or, for a file, of its folder) as if it had been chosen in the
    // source picker with "OK": for a drop or the command line. A folder without documents changes
    // nothing and says so. Returns whether the folder was listed.
    bool openSourceFolder(const QString& folder);
    // Replaces the destination box's text.
    void setDestination(const QString& folder);

    bool batchRunning() const { return m_batchRunning; }
    const SourceSelection& source() const { return m_source; }
    // The output folder of the last batch, ending in "/".
    const std::string& outputDir() const { return m_outputDir; }
    BatchDriver& driver() { return *m_driver; }
    const QString& appDir() const { return m_appDir; }
    TFolderDlg1* folderDlg1() const { return m_folderDlg; }
    TfrmSelFolder* frmSelFolder() const { return m_selFolder; }
    TfrmAbout* frmAbout() const { return m_about; }

protected:
    // The first showing puts the greeting into the status line.
    void showEvent(QShowEvent* event) override;
    // During a batch the window stays open until the current document is done.
    void closeEvent(QCloseEvent* event) override;
    // The status line is cut to the new width.
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildWindow();
    void buildMenu();
    // Enables or disables everything that could start, change or interrupt a batch.
    void enableBatchInput(bool enabled);
    // Shows as much of the status text as the line holds.
    void fitStatusText();
    // The result columns of row: target size and status (both left as they are when empty), the
    // cause in a few words in the Reason column (when given), and the full reason a document failed
    // as the tooltip of every cell.
    void setRowResult(int row, std::string_view targetSize, std::string_view status, const QString& reason,
                      const QString& cause);
    // The folder a drop would list: a dropped folder, or the folder of a dropped document.
    static QString droppedFolder(const QMimeData* data);

    QString m_appDir;
    SourceSelection m_source;
    std::string m_sourceMask;
    std::string m_outputDir;
    std::unique_ptr<WorkFolder> m_work;
    std::unique_ptr<BatchDriver> m_driver;
    bool m_batchRunning = false;
    bool m_closeRequested = false;
    bool m_greeted = false;
    QString m_statusText;

    QPushButton* m_btnOpen = nullptr;
    QLineEdit* m_inSrc = nullptr;
    QPushButton* m_btnConv = nullptr;
    QPushButton* m_btnSaveto = nullptr;
    QLineEdit* m_inDes = nullptr;
    QPushButton* m_btnLook = nullptr;
    QCheckBox* m_chkOpt = nullptr;
    QCheckBox* m_chkPage = nullptr;
    QPushButton* m_btnAbout = nullptr;
    QTableWidget* m_list = nullptr;
    QProgressBar* m_gauge = nullptr;
    QLabel* m_lblMsg = nullptr;
    QProgressBar* m_progress = nullptr;
    QToolButton* m_btnHelp = nullptr;
    QAction* m_open1 = nullptr;
    QAction* m_exit1 = nullptr;
    QAction* m_convert1 = nullptr;
    QAction* m_about1 = nullptr;
    QAction* m_helpFile1 = nullptr;

    TfrmSelFolder* m_selFolder = nullptr;
    TfrmAbout* m_about = nullptr;
    TFolderDlg1* m_folderDlg = nullptr;
};

} // namespace quillet
