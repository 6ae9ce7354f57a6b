// The start states of the modules of the file layer and the process services, which
// ug_process_reset puts back together. Private to the folder.
#pragma once

void ug_fio_reset();
void ug_case_name_reset();
void ug_mp_reset();
void ug_version_reset();
void ug_signal_reset();
void ug_check_file_reset();
