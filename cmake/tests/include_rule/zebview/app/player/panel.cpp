#include <QWidget>
#include "pinswap/form/qt_texts.h"
#include <queue>
