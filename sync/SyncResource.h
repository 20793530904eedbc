// Resource ids of the synchronization dialogs. Both programs carry these
// templates (they link the sync_resources object library).
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDD_SYNC_PROGRESS           134
#define IDD_SYNC_COMPLETE           156

// Synchronization Progress (134); its Cancel button is IDCANCEL.
#define IDC_PROGRESS_BAR            1032
#define IDC_PROGRESS_STATUS         1033

// Synchronization Complete (156); its OK button is IDOK.
#define IDC_QB_PRODUCTS_ADDED       1082
#define IDC_QB_CUSTOMERS_ADDED      1083
#define IDC_QB_PRODUCTS_UPDATED     1084
#define IDC_QB_CUSTOMERS_UPDATED    1085
#define IDC_STORE_PRODUCTS_ADDED    1086
#define IDC_STORE_CUSTOMERS_ADDED   1087
#define IDC_STORE_PRODUCTS_UPDATED  1088
#define IDC_STORE_CUSTOMERS_UPDATED 1089
#define IDC_NEW_ORDERS              1090
#define IDC_ORDER_TOTAL             1091
#define IDC_COMPLETE_STATUS         1092
