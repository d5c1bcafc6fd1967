#include <QtCore/QByteArray>
// #include <QString> in a comment is no include
