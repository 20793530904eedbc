// Resource ids of the framework tests' own dialogs.
#pragma once

#ifndef IDC_STATIC
// Controls that no code addresses take -1; the guard defines it only where no resource header has
// done so already.
#define IDC_STATIC (-1)
#endif

// The exchange dialog and its controls; the window tests create both of their dialogs from this
// template, and the cancel test focuses IDC_NAME.
#define IDD_EXCHANGE   300
#define IDC_NAME       301
#define IDC_NUMBER     302
#define IDC_FLAG       303
#define IDC_RADIO_A    304
#define IDC_RADIO_B    305
#define IDC_RADIO_C    306
#define IDC_LABEL      307
#define IDC_CHOICE     308
#define IDC_LIST       309
#define IDC_REPORT     310
#define IDC_PROGRESS   311

// The wizard's three page templates; the page handlers also return these ids to choose which page
// comes next.
#define IDD_PAGE_WELCOME 320
#define IDD_PAGE_DETAILS 321
#define IDD_PAGE_READY   322
#define IDC_SKIP         323
#define IDC_DETAIL       324

#define IDR_TEST_MENU  330
#define ID_TEST_OPEN   331
#define ID_TEST_QUIT   332
