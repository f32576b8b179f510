#pragma once

#include <QDateTime>
#include <QString>

// Where exports go: a folder per day under Export in the data folder, and a file
// name that carries the instance, a word for the content and the moment of export.
namespace ExportNames {

// An instance name with its first backslash turned into " - ", followed by "_".
QString exportPrefix(const QString& instanceName);

// The day folder's name: "March 07  2014".
QString dayFolderName(const QDate& date);

// The file name without folder: "<base>.07 March 2014 at 9.05.09 PM.<extension>".
// Characters that would lead out of the day folder ('/', NUL, a leading "..") are
// replaced by '_'.
QString fileName(const QString& baseName, const QString& extension, const QDateTime& now);

// Creates Export and the day folder under dataFolder when missing and returns the
// full path to write. Throws TolvaneError when Export cannot be created.
QString exportFileName(const QString& baseName, const QString& extension,
                       const QDateTime& now = QDateTime::currentDateTime(), const QString& dataFolder = {});

} // namespace ExportNames
