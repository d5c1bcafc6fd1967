#include "QImage"
