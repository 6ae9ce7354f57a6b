// Local date and time texts of the suite's reports.
#include "gridlib/ug/ug.hpp"

// Formats one moment as local date and time into two caller buffers of at least 16 bytes each;
// months count from 0 and years from 1900, so month 2 prints as Mar.
void ug_date_time_at(std::time_t when, char* date_text, char* time_text) {
  static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  localtime_r(&when, &local);
  std::snprintf(date_text, 16, "%02i %s %i", local.tm_mday, months[local.tm_mon], local.tm_year + 1900);
  std::snprintf(time_text, 16, "%02i:%02i:%02i", local.tm_hour, local.tm_min, local.tm_sec);
}

void ug_date_time(char* date_text, char* time_text) { ug_date_time_at(std::time(nullptr), date_text, time_text); }
