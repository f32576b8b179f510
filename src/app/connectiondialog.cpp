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

const QString kFilePrompt = QStringLiteral("Enter the file name without path and file extension");
constexpr int DialogWidth = 537;
constexpr int DialogHeight = 748;
constexpr int MemoHeight = 90;
constexpr int SmallMemoHeight = 48;
constexpr int SmallListHeight = 30;

// Keeps, of the whole file system, only the root folder, the folders above it (so the
// tree can reach it) and the folders below it.
class RootFolderFilter final : public QSortFilterProxyModel {
public:
    RootFolderFilter(const QString& root, QObject* parent)
        : QSortFilterProxyModel(parent)
        , m_root(QDir::cleanPath(root))
    {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        auto* fs = static_cast<QFileSystemModel*>(sourceModel());
        const QString path = QDir::cleanPath(fs->filePath(fs->index(row, 0, parent)));
        return path == m_root || path.startsWith(m_root + QLatin1Char('/')) ||
               m_root.startsWith(path == QLatin1String("/") ? path : path + QLatin1Char('/'));
    }

private:
    QString m_root;
};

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
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("Connect a SQL Server Instance"), this));

    auto* fieldsBox = new QGroupBox(this);
    auto* grid = new QGridLayout(fieldsBox);
    auto* method = new QGroupBox(QStringLiteral("Access Method"), fieldsBox);
    auto* methodLayout = new QHBoxLayout(method);
    rbWindows = new QRadioButton(QStringLiteral("Windows"), method);
    rbServer = new QRadioButton(QStringLiteral("SQL Server"), method);
    rbWindows->setChecked(true);
    methodLayout->addWidget(rbWindows);
    methodLayout->addWidget(rbServer);
    auto* group = new QButtonGroup(this);
    group->addButton(rbWindows);
    group->addButton(rbServer);
    edUserName = new QLineEdit(fieldsBox);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    edPassword = new QLineEdit(fieldsBox);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    // Each typed character shows as "*", whatever the style's own mask.
    edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    edUserName->setEnabled(false);
    edPassword->setEnabled(false);
    edServer = new QLineEdit(QStringLiteral("127.0.0.1"), fieldsBox);
    edServer->setObjectName(QStringLiteral("edServer"));
    edPort = new QLineEdit(QStringLiteral("1433"), fieldsBox);
    edPort->setObjectName(QStringLiteral("edPort"));
    cbEncryption = new QComboBox(fieldsBox);
    cbEncryption->setObjectName(QStringLiteral("cbEncryption"));
    cbEncryption->addItem(QStringLiteral("Optional"), int(ConnectionEncryption::Optional));
    cbEncryption->addItem(QStringLiteral("Mandatory"), int(ConnectionEncryption::Mandatory));
    cbEncryption->setToolTip(
        QStringLiteral("Optional: the login is encrypted when the server can. Mandatory: everything is "
                       "encrypted, and a server without encryption is refused."));
    chkTrustServerCertificate = new QCheckBox(QStringLiteral("Trust server certificate"), fieldsBox);
    chkTrustServerCertificate->setObjectName(QStringLiteral("chkTrustServerCertificate"));
    chkTrustServerCertificate->setToolTip(
        QStringLiteral("Encrypt without checking who signed the server's certificate (for a server with "
                       "a self-signed one)."));
    chkTrustServerCertificate->setEnabled(false);
    int row = 0;
    for (auto [caption, field] : {std::pair<const char*, QWidget*>{"Authentication", method},
                                  {"User Name", edUserName},
                                  {"Password", edPassword},
                                  {"Server", edServer},
                                  {"Port", edPort},
                                  {"Encryption", cbEncryption},
                                  {"", chkTrustServerCertificate}}) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), fieldsBox), row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    }
    btnTryConnect = new QPushButton(QStringLiteral("&Try Connect"), fieldsBox);
    btnTryConnect->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("&Close window"), fieldsBox);
    btnClose->setAutoDefault(false);
    auto* note =
        new QLabel(QStringLiteral("Connection is instant, however populating and refreshing UI may need 30 "
                                  "seconds. Please be patience."),
                   fieldsBox);
    note->setWordWrap(true);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnTryConnect);
    buttons->addWidget(btnClose);
    buttons->addWidget(note);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2, row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(2, 150);
    layout->addWidget(fieldsBox);

    auto* saveBox = new QGroupBox(this);
    auto* saveLayout = new QGridLayout(saveBox);
    saveLayout->addWidget(new QLabel(QStringLiteral("File name to save a successful connection"), saveBox), 0,
                          0, 1, 2);
    edFileName = new QLineEdit(kFilePrompt, saveBox);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    btnSaveConnection = new QPushButton(QStringLiteral("&Save connection"), saveBox);
    btnSaveConnection->setAutoDefault(false);
    lblSaveMessage = new QLabel(saveBox);
    lblSaveMessage->setObjectName(QStringLiteral("lblSaveMessage"));
    lblSaveMessage->setStyleSheet(QStringLiteral("color: #b00020;"));
    saveLayout->addWidget(edFileName, 1, 0);
    saveLayout->addWidget(btnSaveConnection, 1, 1);
    saveLayout->addWidget(lblSaveMessage, 2, 0, 1, 2);
    layout->addWidget(saveBox);

    layout->addWidget(new QLabel(QStringLiteral("SQL Server Message if a connection is successful"), this));
    mServerMessage = new QPlainTextEdit(this);
    mServerMessage->setObjectName(QStringLiteral("mServerMessage"));
    mServerMessage->setReadOnly(true);
    mServerMessage->setFixedHeight(MemoHeight);
    layout->addWidget(mServerMessage);

    layout->addWidget(heading(QStringLiteral("Use a saved connection"), this));
    layout->addWidget(
        new QLabel(QStringLiteral("(Double click a saved file to Connect to a SQL Server)"), this));

    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_folders->setRootPath(QDir::rootPath());
    m_folderFilter = new RootFolderFilter(m_root, this);
    m_folderFilter->setSourceModel(m_folders);
    FolderTree = new QTreeView(this);
    FolderTree->setModel(m_folderFilter);
    for (int c = 1; c < m_folders->columnCount(); ++c)
        FolderTree->hideColumn(c);
    FolderTree->setHeaderHidden(true);
    const QString rootParent = QFileInfo(m_root).path();
    FolderTree->setRootIndex(m_folderFilter->mapFromSource(m_folders->index(rootParent)));
    FolderTree->setMinimumHeight(SmallListHeight);
    layout->addWidget(FolderTree, 1);

    m_files = new QFileSystemModel(this);
    m_files->setFilter(QDir::Files);
    m_files->setNameFilters({QStringLiteral("*.txt")});
    m_files->setNameFilterDisables(false);
    // Files arrive from a background scan: a sorting proxy keeps them in name order.
    m_sortedFiles = new QSortFilterProxyModel(this);
    m_sortedFiles->setSourceModel(m_files);
    m_sortedFiles->setDynamicSortFilter(true);
    m_sortedFiles->sort(0, Qt::AscendingOrder);
    FileList = new QListView(this);
    FileList->setModel(m_sortedFiles);
    FileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FileList->setMinimumHeight(SmallListHeight);
    layout->addWidget(FileList, 1);

    connect(rbWindows, &QRadioButton::toggled, this, &ConnectionDialog::accessMethodChanged);
    connect(cbEncryption, &QComboBox::currentIndexChanged, this, &ConnectionDialog::encryptionChanged);
    connect(btnTryConnect, &QPushButton::clicked, this, &ConnectionDialog::onTryConnect);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(btnSaveConnection, &QPushButton::clicked, this, &ConnectionDialog::saveProfile);
    connect(FileList, &QListView::doubleClicked, this, &ConnectionDialog::fileDoubleClicked);
    connect(FolderTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const QString path = m_folders->filePath(m_folderFilter->mapToSource(current));
                FolderTree->expand(current);
                FileList->setRootIndex(m_sortedFiles->mapFromSource(m_files->setRootPath(path)));
            });
    selectFolder(m_root);
}

void ConnectionDialog::selectFolder(const QString& path)
{
    const QModelIndex index = m_folderFilter->mapFromSource(m_folders->index(path));
    if (index.isValid())
        FolderTree->setCurrentIndex(index);
    FileList->setRootIndex(m_sortedFiles->mapFromSource(m_files->setRootPath(path)));
}

QString ConnectionDialog::listedFolder() const
{
    return m_files->rootPath();
}

ConnectionProfile ConnectionDialog::fields() const
{
    ConnectionProfile p;
    p.authentication = rbServer->isChecked() ? ConnectionProfile::Server : ConnectionProfile::Windows;
    p.server = edServer->text();
    p.port = edPort->text();
    if (rbServer->isChecked()) {
        p.userName = edUserName->text();
        p.password = edPassword->text();
        p.hasLogin = true;
    }
    p.encryption = ConnectionEncryption(cbEncryption->currentData().toInt());
    // Only a Mandatory connection checks the certificate at all.
    p.trustServerCertificate =
        p.encryption == ConnectionEncryption::Mandatory && chkTrustServerCertificate->isChecked();
    return p;
}

void ConnectionDialog::showBanner(const QString& banner)
{
    mServerMessage->setStyleSheet(QString());
    mServerMessage->setPlainText(banner);
}

void ConnectionDialog::showFailure(const QString& message)
{
    mServerMessage->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #b00020; }"));
    mServerMessage->setPlainText(message);
}

bool ConnectionDialog::showsFailure() const
{
    return !mServerMessage->styleSheet().isEmpty();
}

void ConnectionDialog::suggestFileName()
{
    edFileName->setText(ServerToFileName(edServer->text()));
}

void ConnectionDialog::accessMethodChanged()
{
    const bool login = rbServer->isChecked();
    edUserName->setEnabled(login);
    edPassword->setEnabled(login);
    QLineEdit* focus = login ? edUserName : edServer;
    focus->setFocus();
    focus->selectAll();
}

void ConnectionDialog::encryptionChanged()
{
    chkTrustServerCertificate->setEnabled(ConnectionEncryption(cbEncryption->currentData().toInt()) ==
                                          ConnectionEncryption::Mandatory);
}

void ConnectionDialog::onTryConnect()
{
    mServerMessage->setStyleSheet(QString());
    mServerMessage->clear();
    Q_EMIT tryConnectRequested(fields());
}

void ConnectionDialog::saveProfile()
{
    const QString name = edFileName->text();
    // The name chooses a file in the data folder and nothing else.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")) || name.contains(QChar(u'\0'))) {
        lblSaveMessage->setText(
            QStringLiteral("A file name without folders, \"/\", \"\\\" or \"..\", please."));
        return;
    }
    // An empty name, or one starting with a dot, saves a hidden file that the list never
    // shows; a name of blanks only is as good as empty.
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.'))) {
        lblSaveMessage->setText(kFilePrompt);
        return;
    }
    lblSaveMessage->clear();
    writeProfile(m_root + QLatin1Char('/') + name + QStringLiteral(".txt"), fields());
    selectFolder(m_root);
}

void ConnectionDialog::fileDoubleClicked(const QModelIndex& index)
{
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
        const int frame = frameGeometry().height() - geometry().height();
        const int room = s->availableGeometry().height() - frame;
        setFixedHeight(std::min(DialogHeight, room));
        mServerMessage->setFixedHeight(room < DialogHeight ? SmallMemoHeight : MemoHeight);
    }
    QDialog::showEvent(event);
}

void ConnectionDialog::closeEvent(QCloseEvent* event)
{
    Q_EMIT closing();
    QDialog::closeEvent(event);
}
