#pragma once
// The fonts the windows are drawn with.

#include <QFont>
#include <QFontDatabase>
#include <QString>

namespace quillet {

// base with family at pointSize when the system has that family; base unchanged otherwise, so the
// desktop's own font stands in for one the system lacks.
inline QFont PreferredFont(QFont base, const QString& family, int pointSize) {
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
        base.setFamilies({family});
        base.setPointSize(pointSize);
    }
    return base;
}

} // namespace quillet
