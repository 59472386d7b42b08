#pragma once

#include <QtGlobal>

namespace core {

// Other whole numbers from outside (percentages, ids, counts shown as text):
// rounded half away from zero and held within kMaxWhole, the largest whole
// number a double holds exactly; what is not a number gives 0.
inline constexpr double kMaxWhole = 9007199254740992.0;  // 2^53
qint64 wholeNumber(double value);
// A count, a page total or a small figure (an hour, a day of the week) read
// into an int: its whole part, held within the int's range; what is not a
// number gives 0.
int wholeCount(double value);

}  // namespace core
