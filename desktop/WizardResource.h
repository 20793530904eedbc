// Resource ids of the Add Store Wizard: its seven page templates, the
// picture of its welcome and finish pages, its header bitmap and the page
// controls.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDD_WIZ_WELCOME             169
#define IDD_WIZ_READY               170
#define IDB_WIZARD                  172
#define IDD_WIZ_COMPANY_FILE        173
#define IDD_WIZ_STORE_LOGIN         174
#define IDD_WIZ_STOREFRONT          175
#define IDD_WIZ_SYNC_ITEMS          177
#define IDD_WIZ_ORDER_STYLE         178

// The small picture at the right of the interior pages' header.
#define IDB_WIZARD_HEADER           2001

#define IDC_WIZ_LOGIN               1019
#define IDC_WIZ_PASSWORD            1020
#define IDC_WIZ_COMPANY_FILE        1025
#define IDC_WIZ_BROWSE              1028
#define IDC_WIZ_URL                 1036
#define IDC_WIZ_ORDER_STYLE_LABEL   1073
#define IDC_WIZ_ORDER_STYLE         1096
#define IDC_WIZ_STORE_LIST          1119
#define IDC_WIZ_SYNC_ORDERS         1120
#define IDC_WIZ_SYNC_PRODUCTS       1121
#define IDC_WIZ_SYNC_CUSTOMERS      1122
#define IDC_WIZ_WELCOME_TITLE       1124
#define IDC_WIZ_READY_TITLE         1125
// The picture panel of the welcome and finish pages.
#define IDC_WIZ_PICTURE             1126
