// Resource ids of Tandrel: icons, the tray menu, the store list dialog and
// the About box, strings.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDD_ABOUTBOX                100
#define IDS_ABOUTBOX                101
#define IDD_MAIN                    102
#define IDP_SOCKETS_INIT_FAILED     103
#define IDR_MAINFRAME               128
#define IDR_TRAY_MENU               142
#define IDI_TRAY1                   152
#define IDI_TRAY2                   153
#define IDI_TRAY3                   154
#define IDI_TRAY4                   155

// The About item of the store list dialog's system menu.
#define IDM_ABOUTBOX                0x0010

// Tray menu commands.
#define ID_TRAY_PROPERTIES          32775
#define ID_TRAY_EXIT                32776

// Store list dialog (102).
#define IDC_EXIT                    1001
#define IDC_CLOSE                   1002
#define IDC_STORE_LIST              1003
#define IDC_SETTINGS                1004
#define IDC_PROPERTIES              1005
#define IDC_SYNCHRONIZE             1006
#define IDC_RESET                   1007
#define IDC_ADD_STORE               1008
#define IDC_DELETE_STORE            1009
#define IDC_COUNT_QB_PRODUCTS_ADDED        1082
#define IDC_COUNT_QB_CUSTOMERS_ADDED       1083
#define IDC_COUNT_QB_PRODUCTS_UPDATED      1084
#define IDC_COUNT_QB_CUSTOMERS_UPDATED     1085
#define IDC_COUNT_STORE_PRODUCTS_ADDED     1086
#define IDC_COUNT_STORE_CUSTOMERS_ADDED    1087
#define IDC_COUNT_STORE_PRODUCTS_UPDATED   1088
#define IDC_COUNT_STORE_CUSTOMERS_UPDATED  1089
#define IDC_COUNT_ORDERS            1090
#define IDC_COUNT_ORDER_TOTAL       1091
#define IDC_LAST_PRODUCT            1138
#define IDC_LAST_CUSTOMER           1139
#define IDC_LAST_ORDER              1140
