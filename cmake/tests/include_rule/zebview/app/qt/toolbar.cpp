#include <QToolButton>
#include <QtCore/QString>
