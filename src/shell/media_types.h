#pragma once
// Media types of the files the two protocols serve, by file extension.

#include <QByteArray>
#include <QString>

namespace quorin::shell {

// "application/octet-stream" for an unknown extension.
QByteArray media_type_for(const QString& path);

}  // namespace quorin::shell
