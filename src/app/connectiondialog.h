#pragma once

#include "connection/profile.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QTreeView;

// The connection dialog: type a server and try it (which connects the monitor), save
// it as a profile, or double-click a saved profile. Connecting itself is the main
// window's: the dialog hands the fields or the file over and shows the outcome.
class ConnectionDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ConnectionDialog(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ConnectionDialog)

    // The profile the fields describe.
    ConnectionProfile fields() const;
    // Shows the server's banner in the memo.
    void showBanner(const QString& banner);
    // Shows why a connect failed, whole and in red, in the memo.
    void showFailure(const QString& message);
    // The memo holds a failure rather than a banner.
    bool showsFailure() const;
    // Puts serverToFileName of the server text into the file-name field.
    void suggestFileName();
    // The folder whose profiles the list shows.
    QString listedFolder() const;
    void selectFolder(const QString& path);

Q_SIGNALS:
    // "&Try Connect" with the fields.
    void tryConnectRequested(const ConnectionProfile& fields);
    // A saved profile was double-clicked.
    void profileChosen(const QString& profilePath);
    // The dialog closes (the version banner's data set is dropped then).
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void accessMethodChanged();
    void encryptionChanged();
    void onTryConnect();
    void saveProfile();
    void fileDoubleClicked(const QModelIndex& index);

    // Tests and pictures find these by their object names (the names the profile format
    // and the original form give them).
    QRadioButton* m_windowsLoginButton;
    QRadioButton* m_serverLoginButton;
    QLineEdit* m_userNameEdit;
    QLineEdit* m_passwordEdit;
    QLineEdit* m_serverEdit;
    QLineEdit* m_portEdit;
    QComboBox* m_encryptionBox;
    QCheckBox* m_trustCertificateBox;
    QPushButton* m_tryConnectButton;
    QPushButton* m_closeButton;
    QLineEdit* m_fileNameEdit;
    QPushButton* m_saveButton;
    QLabel* m_saveMessageLabel;
    QPlainTextEdit* m_serverMessage;
    QTreeView* m_folderTree;
    QListView* m_fileList;
    QFileSystemModel* m_folders;
    QSortFilterProxyModel* m_folderFilter;
    QFileSystemModel* m_files;
    QSortFilterProxyModel* m_sortedFiles;
    QString m_root;
};
