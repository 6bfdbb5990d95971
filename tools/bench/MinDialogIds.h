// The start-up floor's one dialog.
#pragma once

#define IDD_MIN_DIALOG 100
