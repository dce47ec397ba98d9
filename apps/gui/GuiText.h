#pragma once
// Conversions between the core's byte texts and the window's texts. Paths keep the bytes the file
// system gave them; texts shown to the user are read as UTF-8.

#include <QFile>
#include <QString>
#include <string>
#include <string_view>

namespace quillet {

// A path of the window as the file system's bytes.
inline std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A path of the core as a text of the window.
inline QString PathText(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// A message of the core as a text of the window.
inline QString MessageText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace quillet
