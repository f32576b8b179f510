/*
 * Builds the connection dialog: a grid of login fields whose "Try Connect" emits them as a
 * ConnectionProfile, a box that saves those fields as a .txt profile in the data folder, a
 * read-only memo for the server's banner or a failure, and a folder tree with a file list for
 * picking a saved profile. Two QFileSystemModels back the browsing: one lists folders through
 * RootFolderFilter, the other lists the .txt files of one folder through a sorting proxy. Making a
 * tree folder current re-roots the file list, and selectFolder does both from code. Whether the
 * memo holds a failure is kept only in its style sheet: showFailure sets one, showBanner and
 * onTryConnect clear it, and showsFailure reads it.
 */
#include "app/connectiondialog.h"

#include "settings/datafolder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Serves twice: as the file-name field's starting text and as the message shown when a typed name
// is blank or starts with a dot.
const QString FilePrompt = QStringLiteral("Enter the file name without path and file extension");
// Fixed size in pixels; showEvent may lower the height to what the screen has room for.
constexpr int DialogWidth = 537;
constexpr int DialogHeight = 748;
constexpr int MemoHeight = 90;
// Memo height used instead of MemoHeight when the screen is lower than DialogHeight.
constexpr int SmallMemoHeight = 48;
constexpr int SmallListHeight = 30;

// Keeps, of the whole file system, only the root folder, the folders above it (so the
// tree can reach it) and the folders below it.
class RootFolderFilter final : public QSortFilterProxyModel {
public:
    // The root is cleaned once so it compares with cleaned paths: "/home/u/data/" is kept as
    // "/home/u/data".
    RootFolderFilter(const QString& root, QObject* parent)
        : QSortFilterProxyModel(parent)
        , m_root(QDir::cleanPath(root))
    {}

protected:
    // Three cases pass, e.g. for root "/home/u/data": the root itself; "/home/u/data/sub", which
    // starts with "/home/u/data/"; and the ancestor "/home/u", since the root starts with
    // "/home/u/". "/" gets no extra slash, else "//" would never match. "/home/u/database" fails
    // all three: it is no child, and the root does not start with "/home/u/database/".
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        // The source is the folder QFileSystemModel set in the constructor, which is what makes
        // this cast hold.
        auto* fs = static_cast<QFileSystemModel*>(sourceModel());
        const QString path = QDir::cleanPath(fs->filePath(fs->index(row, 0, parent)));
        return path == m_root || path.startsWith(m_root + QLatin1Char('/')) ||
               m_root.startsWith(path == QLatin1String("/") ? path : path + QLatin1Char('/'));
    }

private:
    QString m_root;
};

// Section title: the label's own font, 1.5 times as large and bold, e.g. 10 pt becomes 15 pt.
QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

ConnectionDialog::ConnectionDialog(QWidget* parent)
    : QDialog(parent)
    , m_root(DataFolder::path())
{
    setObjectName(QStringLiteral("frmConnection"));
    setWindowTitle(QStringLiteral("SQL Server Connection"));
    setFixedSize(DialogWidth, DialogHeight);
    setModal(true);
    // Closing deletes the dialog, so any object holding a pointer to it has to let go of it once
    // closing is emitted.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("Connect a SQL Server Instance"), this));

    auto* fieldsBox = new QGroupBox(this);
    auto* grid = new QGridLayout(fieldsBox);
    auto* method = new QGroupBox(QStringLiteral("Access Method"), fieldsBox);
    auto* methodLayout = new QHBoxLayout(method);
    m_windowsLoginButton = new QRadioButton(QStringLiteral("Windows"), method);
    m_windowsLoginButton->setObjectName(QStringLiteral("rbWindows"));
    m_serverLoginButton = new QRadioButton(QStringLiteral("SQL Server"), method);
    m_serverLoginButton->setObjectName(QStringLiteral("rbServer"));
    // Windows login starts checked, matching the user-name and password fields disabled below;
    // accessMethodChanged runs only on a toggle, so this starting state has to be kept in step by
    // hand.
    m_windowsLoginButton->setChecked(true);
    methodLayout->addWidget(m_windowsLoginButton);
    methodLayout->addWidget(m_serverLoginButton);
    auto* group = new QButtonGroup(this);
    group->addButton(m_windowsLoginButton);
    group->addButton(m_serverLoginButton);
    m_userNameEdit = new QLineEdit(fieldsBox);
    m_userNameEdit->setObjectName(QStringLiteral("edUserName"));
    m_passwordEdit = new QLineEdit(fieldsBox);
    m_passwordEdit->setObjectName(QStringLiteral("edPassword"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    // Each typed character shows as "*", whatever the style's own mask.
    m_passwordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    m_userNameEdit->setEnabled(false);
    m_passwordEdit->setEnabled(false);
    m_serverEdit = new QLineEdit(QStringLiteral("127.0.0.1"), fieldsBox);
    m_serverEdit->setObjectName(QStringLiteral("edServer"));
    m_portEdit = new QLineEdit(QStringLiteral("1433"), fieldsBox);
    m_portEdit->setObjectName(QStringLiteral("edPort"));
    m_encryptionBox = new QComboBox(fieldsBox);
    m_encryptionBox->setObjectName(QStringLiteral("cbEncryption"));
    // The enum travels as item data, so fields() and encryptionChanged read the choice from the
    // data, not from the item's position.
    m_encryptionBox->addItem(QStringLiteral("Optional"), int(ConnectionEncryption::Optional));
    m_encryptionBox->addItem(QStringLiteral("Mandatory"), int(ConnectionEncryption::Mandatory));
    m_encryptionBox->setToolTip(
        QStringLiteral("Optional: the login is encrypted when the server can. Mandatory: everything is "
                       "encrypted, and a server without encryption is refused."));
    m_trustCertificateBox = new QCheckBox(QStringLiteral("Trust server certificate"), fieldsBox);
    m_trustCertificateBox->setObjectName(QStringLiteral("chkTrustServerCertificate"));
    m_trustCertificateBox->setToolTip(
        QStringLiteral("Encrypt without checking who signed the server's certificate (for a server with "
                       "a self-signed one)."));
    // Disabled at start because "Optional", the first item, is current; only encryptionChanged
    // turns it on.
    m_trustCertificateBox->setEnabled(false);
    int row = 0;
    // Each pair takes one grid row, caption in column 0 and widget in column 1; after the loop row
    // is 7, which the button column below spans. The empty caption leaves the check box's row
    // without a label.
    for (auto [caption, field] : {std::pair<const char*, QWidget*>{"Authentication", method},
                                  {"User Name", m_userNameEdit},
                                  {"Password", m_passwordEdit},
                                  {"Server", m_serverEdit},
                                  {"Port", m_portEdit},
                                  {"Encryption", m_encryptionBox},
                                  {"", m_trustCertificateBox}}) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), fieldsBox), row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    }
    m_tryConnectButton = new QPushButton(QStringLiteral("&Try Connect"), fieldsBox);
    m_tryConnectButton->setObjectName(QStringLiteral("btnTryConnect"));
    // Enter in any field presses Try Connect; the other buttons drop auto-default so that focus on
    // them does not take Enter over.
    m_tryConnectButton->setDefault(true);
    m_closeButton = new QPushButton(QStringLiteral("&Close window"), fieldsBox);
    m_closeButton->setObjectName(QStringLiteral("btnClose"));
    m_closeButton->setAutoDefault(false);
    auto* note =
        new QLabel(QStringLiteral("Connection is instant, however populating and refreshing UI may need 30 "
                                  "seconds. Please be patience."),
                   fieldsBox);
    note->setWordWrap(true);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_tryConnectButton);
    buttons->addWidget(m_closeButton);
    buttons->addWidget(note);
    buttons->addStretch(1);
    // The buttons and the note fill column 2 beside all seven field rows, with the stretch pushing
    // them to the top.
    grid->addLayout(buttons, 0, 2, row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(2, 150);
    layout->addWidget(fieldsBox);

    auto* saveBox = new QGroupBox(this);
    auto* saveLayout = new QGridLayout(saveBox);
    saveLayout->addWidget(new QLabel(QStringLiteral("File name to save a successful connection"), saveBox), 0,
                          0, 1, 2);
    m_fileNameEdit = new QLineEdit(FilePrompt, saveBox);
    m_fileNameEdit->setObjectName(QStringLiteral("edFileName"));
    m_saveButton = new QPushButton(QStringLiteral("&Save connection"), saveBox);
    m_saveButton->setObjectName(QStringLiteral("btnSaveConnection"));
    m_saveButton->setAutoDefault(false);
    m_saveMessageLabel = new QLabel(saveBox);
    m_saveMessageLabel->setObjectName(QStringLiteral("lblSaveMessage"));
    m_saveMessageLabel->setStyleSheet(QStringLiteral("color: #b00020;"));
    saveLayout->addWidget(m_fileNameEdit, 1, 0);
    saveLayout->addWidget(m_saveButton, 1, 1);
    saveLayout->addWidget(m_saveMessageLabel, 2, 0, 1, 2);
    layout->addWidget(saveBox);

    layout->addWidget(new QLabel(QStringLiteral("SQL Server Message if a connection is successful"), this));
    m_serverMessage = new QPlainTextEdit(this);
    m_serverMessage->setObjectName(QStringLiteral("mServerMessage"));
    m_serverMessage->setReadOnly(true);
    m_serverMessage->setFixedHeight(MemoHeight);
    layout->addWidget(m_serverMessage);

    layout->addWidget(heading(QStringLiteral("Use a saved connection"), this));
    layout->addWidget(
        new QLabel(QStringLiteral("(Double click a saved file to Connect to a SQL Server)"), this));

    // Folders only, hidden ones included, rooted at the file-system root so the folders above
    // m_root stay reachable; RootFolderFilter then prunes everything else.
    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_folders->setRootPath(QDir::rootPath());
    m_folderFilter = new RootFolderFilter(m_root, this);
    m_folderFilter->setSourceModel(m_folders);
    m_folderTree = new QTreeView(this);
    m_folderTree->setObjectName(QStringLiteral("FolderTree"));
    m_folderTree->setModel(m_folderFilter);
    // Only the name column stays; size, type and date are hidden.
    for (int c = 1; c < m_folders->columnCount(); ++c)
        m_folderTree->hideColumn(c);
    m_folderTree->setHeaderHidden(true);
    const QString rootParent = QFileInfo(m_root).path();
    // The tree is rooted at m_root's parent so m_root shows as its one top item: for
    // "/home/u/data" it is rooted at "/home/u", whose other folders the filter drops.
    m_folderTree->setRootIndex(m_folderFilter->mapFromSource(m_folders->index(rootParent)));
    m_folderTree->setMinimumHeight(SmallListHeight);
    layout->addWidget(m_folderTree, 1);

    m_files = new QFileSystemModel(this);
    m_files->setFilter(QDir::Files);
    m_files->setNameFilters({QStringLiteral("*.txt")});
    // Files that do not match "*.txt" are hidden instead of greyed out.
    m_files->setNameFilterDisables(false);
    // Files arrive from a background scan: a sorting proxy keeps them in name order.
    m_sortedFiles = new QSortFilterProxyModel(this);
    m_sortedFiles->setSourceModel(m_files);
    m_sortedFiles->setDynamicSortFilter(true);
    m_sortedFiles->sort(0, Qt::AscendingOrder);
    m_fileList = new QListView(this);
    m_fileList->setObjectName(QStringLiteral("FileList"));
    m_fileList->setModel(m_sortedFiles);
    m_fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fileList->setMinimumHeight(SmallListHeight);
    layout->addWidget(m_fileList, 1);

    connect(m_windowsLoginButton, &QRadioButton::toggled, this, &ConnectionDialog::accessMethodChanged);
    connect(m_encryptionBox, &QComboBox::currentIndexChanged, this, &ConnectionDialog::encryptionChanged);
    connect(m_tryConnectButton, &QPushButton::clicked, this, &ConnectionDialog::onTryConnect);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_saveButton, &QPushButton::clicked, this, &ConnectionDialog::saveProfile);
    connect(m_fileList, &QListView::doubleClicked, this, &ConnectionDialog::fileDoubleClicked);
    // The tree's index belongs to the filter, so it is mapped back to the folder model for its
    // path; setRootPath returns that folder's index in m_files, which is mapped into the sorting
    // proxy to root the list.
    connect(m_folderTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const QString path = m_folders->filePath(m_folderFilter->mapToSource(current));
                m_folderTree->expand(current);
                m_fileList->setRootIndex(m_sortedFiles->mapFromSource(m_files->setRootPath(path)));
            });
    // Starts on the data folder; setting the tree's current index also re-roots the list through
    // the handler above.
    selectFolder(m_root);
}

// A path the filtered tree does not hold leaves the tree's selection as it was, yet the list still
// shows that path's files.
void ConnectionDialog::selectFolder(const QString& path)
{
    const QModelIndex index = m_folderFilter->mapFromSource(m_folders->index(path));
    if (index.isValid())
        m_folderTree->setCurrentIndex(index);
    m_fileList->setRootIndex(m_sortedFiles->mapFromSource(m_files->setRootPath(path)));
}

// The folder last set by selectFolder or by the tree's current folder.
QString ConnectionDialog::listedFolder() const
{
    return m_files->rootPath();
}

ConnectionProfile ConnectionDialog::fields() const
{
    // A SQL Server login fills user name and password and sets hasLogin; a Windows login leaves
    // those three at ConnectionProfile's defaults.
    ConnectionProfile p;
    p.authentication =
        m_serverLoginButton->isChecked() ? ConnectionProfile::Server : ConnectionProfile::Windows;
    p.server = m_serverEdit->text();
    p.port = m_portEdit->text();
    if (m_serverLoginButton->isChecked()) {
        p.userName = m_userNameEdit->text();
        p.password = m_passwordEdit->text();
        p.hasLogin = true;
    }
    p.encryption = ConnectionEncryption(m_encryptionBox->currentData().toInt());
    // Only a Mandatory connection checks the certificate at all.
    p.trustServerCertificate =
        p.encryption == ConnectionEncryption::Mandatory && m_trustCertificateBox->isChecked();
    return p;
}

void ConnectionDialog::showBanner(const QString& banner)
{
    // An empty style sheet marks the memo as holding a banner, which showsFailure reads.
    m_serverMessage->setStyleSheet(QString());
    m_serverMessage->setPlainText(banner);
}

void ConnectionDialog::showFailure(const QString& message)
{
    m_serverMessage->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #b00020; }"));
    m_serverMessage->setPlainText(message);
}

bool ConnectionDialog::showsFailure() const
{
    // Any non-empty style sheet counts as a failure, so the memo's style sheet must be set nowhere
    // else.
    return !m_serverMessage->styleSheet().isEmpty();
}

void ConnectionDialog::suggestFileName()
{
    m_fileNameEdit->setText(serverToFileName(m_serverEdit->text()));
}

// Wired to the Windows button's toggled, which fires on both check and uncheck, so it reads the
// SQL Server button. Focus goes to the user name for a SQL Server login and to the server
// otherwise, with the text selected so typing replaces it.
void ConnectionDialog::accessMethodChanged()
{
    const bool login = m_serverLoginButton->isChecked();
    m_userNameEdit->setEnabled(login);
    m_passwordEdit->setEnabled(login);
    QLineEdit* focus = login ? m_userNameEdit : m_serverEdit;
    focus->setFocus();
    focus->selectAll();
}

void ConnectionDialog::encryptionChanged()
{
    // fields() ignores the check box unless Mandatory is chosen, so a box left checked while
    // disabled has no effect.
    m_trustCertificateBox->setEnabled(ConnectionEncryption(m_encryptionBox->currentData().toInt()) ==
                                      ConnectionEncryption::Mandatory);
}

void ConnectionDialog::onTryConnect()
{
    // The memo and its failure mark are cleared first, so it stays empty until the main window
    // calls showBanner or showFailure.
    m_serverMessage->setStyleSheet(QString());
    m_serverMessage->clear();
    Q_EMIT tryConnectRequested(fields());
}

void ConnectionDialog::saveProfile()
{
    // Examples: "prod/db" and "..x" fail the first test; ".x" and "   " fail the second; "prod" is
    // saved as m_root + "/prod.txt".
    const QString name = m_fileNameEdit->text();
    // The name chooses a file in the data folder and nothing else.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")) || name.contains(QChar(u'\0'))) {
        m_saveMessageLabel->setText(
            QStringLiteral("A file name without folders, \"/\", \"\\\" or \"..\", please."));
        return;
    }
    // An empty name, or one starting with a dot, saves a hidden file that the list never
    // shows; a name of blanks only is as good as empty.
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.'))) {
        m_saveMessageLabel->setText(FilePrompt);
        return;
    }
    m_saveMessageLabel->clear();
    writeProfile(m_root + QLatin1Char('/') + name + QStringLiteral(".txt"), fields());
    // Re-roots the list on the data folder so the new file can show up in it.
    selectFolder(m_root);
}

void ConnectionDialog::fileDoubleClicked(const QModelIndex& index)
{
    // The list hands a proxy index; it is mapped to m_files, and an invalid index or a folder
    // emits nothing.
    const QModelIndex file = m_sortedFiles->mapToSource(index);
    if (!file.isValid() || m_files->isDir(file))
        return;
    Q_EMIT profileChosen(m_files->filePath(file));
}

void ConnectionDialog::showEvent(QShowEvent* event)
{
    // On a screen lower than the dialog the saved profiles would end up below its edge:
    // the dialog then takes the screen's height and the memo and the lists give way.
    if (const QScreen* s = screen()) {
        // frame is the height of the title bar and borders. Example: available height 700 and
        // frame 30 give room 670, below 748, so the dialog gets 670 pixels and the memo 48; with
        // room 800 the dialog keeps 748 and the memo 90.
        const int frame = frameGeometry().height() - geometry().height();
        const int room = s->availableGeometry().height() - frame;
        setFixedHeight(std::min(DialogHeight, room));
        m_serverMessage->setFixedHeight(room < DialogHeight ? SmallMemoHeight : MemoHeight);
    }
    QDialog::showEvent(event);
}

void ConnectionDialog::closeEvent(QCloseEvent* event)
{
    // Emitted before the base handler so listeners act while the dialog still exists; the Close
    // button goes through here too, as it calls close().
    Q_EMIT closing();
    QDialog::closeEvent(event);
}
