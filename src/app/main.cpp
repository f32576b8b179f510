#include "splashwindow.h"
#include "startupsequence.h"
#include "tdm.h"
#include "tfrmmain.h"
#include "tfrmsetting.h"
#include "tolvaneapplication.h"

int main(int argc, char** argv)
{
    TolvaneApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tolvane"));

    TfrmMain frmMain;
    TDM dm;
    TfrmSetting frmSetting(&frmMain);
    frmMain.setSettingDialog(&frmSetting);
    StartupSequence startup(&frmMain, &dm, &frmSetting);

    frmMain.splash->showForAWhile();
    frmMain.show();
    return app.exec();
}
