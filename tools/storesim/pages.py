"""The store platform's own pages: the administration pages that stand in
the way of a request, the screens of admin.vnx and the functions of
json.vnx. Screens and functions are looked up in two tables, so further
administration screens are one entry each."""

import json
import re

import store as connector
from forms import atof

# name -> (page title, JSON error code); the order is the client's own
# order of checking.
ATTENTION = {
    "login": ("Kestrine Administration: Login", "access_denied"),
    "twofactor": ("Kestrine Administration: Two-Factor Authentication", "twofactor_required"),
    "twofactor_enable": ("Kestrine Administration: Enable Two-Factor Authentication",
                         "twofactor_mandatory"),
    "verify_browser": ("Kestrine Administration: Verify Browser", "unauthorized_client"),
    "license": ("Kestrine Administration: Accept License Agreement", "accept_license"),
    "password": ("Kestrine Administration: Change Password", "password_expired"),
    "sessions": ("Kestrine Administration: Insufficient Concurrent User Licenses",
                 "too_many_sessions"),
}


class Page:
    """A reply body with its content type and HTTP status."""

    def __init__(self, body, content_type, status=200, connector=None):
        self.body = body
        self.content_type = content_type
        self.status = status
        self.connector = connector  # the ConnectorReply behind an XML body


def html_page(title, body_html=""):
    text = ("<!DOCTYPE html>\n<html>\n<head>\n<title>%s</title>\n</head>\n"
            "<body>\n%s\n</body>\n</html>\n" % (title, body_html))
    return Page(text.encode("utf-8"), "text/html; charset=utf-8")


def json_code(code):
    # The platform writes the underscore of its codes as a JSON escape.
    return code.replace("_", "\\u005F")


def json_error(code, message):
    text = '{"success":0,"error_code":"%s","error_message":"%s"}\n' % (
        json_code(code), message.replace("\\", "\\\\").replace('"', '\\"'))
    return Page(text.encode("utf-8"), "application/json")


def attention_page(name, style="html"):
    title, code = ATTENTION[name]
    if style == "json":
        return json_error(code, title)
    return html_page(title, '<form method="post" action="admin.vnx">'
                     '<input type="hidden" name="Screen" value=""></form>')


def attention_marker(name, style):
    """The text the client looks for, and a snippet that carries it."""
    title, code = ATTENTION[name]
    if style == "json":
        marker = json_code(code)
        return marker, '{"error_code":"%s"}\n' % marker
    return title, "<title>%s</title>\n" % title


def generic_page(text="Kestrine Administration"):
    return html_page("Kestrine Administration", "<p>%s</p>" % text)


def connector_screen(sim_state, form):
    reply = connector.run_connector(sim_state, form)
    if reply is None:
        return generic_page("Screen not available")
    body = reply.render(sim_state["encoding"], sim_state["module"]["version"])
    return Page(body, "text/xml; charset=%s" % sim_state["encoding"], connector=reply)


def about_screen(sim_state, form):
    """The About screen. Platforms from 9 on name themselves "Kestrine
    <version>"; older ones show "Production Release <n>" for 5.0n. The
    fixture's platform "about_text" replaces the cell's text outright."""
    platform = sim_state["platform"]
    line = platform.get("about_text")
    if line is None:
        version = str(platform["version"])
        major = int(atof(version))
        if major >= 9:
            line = "Kestrine %s " % version
        else:
            minor = version.split(".", 1)[1] if "." in version else "0"
            line = "Production Release %d" % int(atof(minor.split(".")[0] or "0"))
    return html_page("Kestrine Administration: About",
                     "<table><tr><td>Version</td><td>%s</td></tr></table>" % line)


def navigation_screen(sim_state, form):
    links = ['<a href="admin.vnx?Screen=HOME">Home</a>',
             '<a href="admin.vnx?Screen=SFNT&Expanded=STOR:">Stores</a>']
    if form.text("Expanded").startswith("STOR:"):
        for store in sim_state["stores"]:
            links.append('<a name="store_%s" href="admin.vnx?Screen=SFNT&Edit_Store=%s&Store_Code=%s">%s</a>'
                         % (store["code"], store["code"], store["code"], store["name"]))
    return html_page("Kestrine Administration: Navigation", "\n".join(links))


def module_search_screen(sim_state, form):
    module = sim_state["module"]
    # The list's column switches; the page shows code and name either way.
    for name in ("Have_List_Fields", "Module_Show_Code", "Module_Show_Name"):
        form.has(name)
    rows = ""
    search = form.text("Module_Search").lower()
    if module["installed"] and "tandrel" in search:
        rows = '<tr><td>tandrel</td><td>%s</td></tr>' % module.get("name", "Tandrel Connector")
    return html_page("Kestrine Administration: Modules", "<table>%s</table>" % rows)


def module_version_screen(sim_state, form):
    """The module's domain screen: its version on the root element and its
    install id as the Status message."""
    module = sim_state["module"]
    if not module["installed"]:
        return generic_page("Screen not available")
    reply = connector.success(str(module["install_id"]))
    body = reply.render(sim_state["encoding"], module["version"])
    return Page(body, "text/xml; charset=%s" % sim_state["encoding"], connector=reply)


MODULE_VERSION = re.compile(rb"version\s*[=:]\s*[\"']?([0-9]+(?:\.[0-9]+)?)", re.IGNORECASE)


def module_upload_screen(sim_state, form):
    """Install (IMOD) or upgrade (UMOD) from the uploaded file. The version is
    read from the file's own text ("version=5.0300"); the module's
    "report_version", when set, is what an upgrade then claims instead."""
    module = sim_state["module"]
    action = form.text("Action")
    upload = next((f for f in form.files if f[0] == b"FileUpload_File"), None)
    if action not in ("IMOD", "UMOD") or upload is None:
        return generic_page("Nothing uploaded")
    # The upload screen serves every kind of file: what it is and where it
    # goes are fields of the form.
    expected = {"FileUpload_Type": "Module", "Module_Module": "modules/util/tandrel5.vnx",
                "Edit_Module": "tandrel", "FileUpload_Overwrite": "Yes", "Module_Active": "Yes"}
    for name, value in expected.items():
        if form.text(name) != value:
            return generic_page("Upload refused: %s is '%s'" % (name, form.text(name)))
    if upload[1] != b"tandrel5.vnx":
        return generic_page("Upload refused: file name '%s'" % upload[1].decode("latin-1"))
    if action == "UMOD" and not module["installed"]:
        return generic_page("Module 'tandrel' is not installed")
    if action == "IMOD" and module["installed"]:
        return generic_page("Module 'tandrel' is already installed")
    found = MODULE_VERSION.search(upload[3])
    version = found.group(1).decode("ascii") if found else "0"
    if action == "UMOD" and module.get("report_version"):
        version = module["report_version"]
    if action == "IMOD":
        module["install_id"] = module.get("install_id") or 17
    module.update({"installed": True, "version": version,
                   "file_name": upload[1].decode("latin-1"), "file_size": len(upload[3])})
    return generic_page("Module 'tandrel' %s" % ("installed" if action == "IMOD" else "updated"))


def _assign(sim_state, form, install_id):
    store = connector.find_store(sim_state, form.text("Store_Code"))
    module = sim_state["module"]
    if store is None or not module["installed"] or install_id != module["install_id"]:
        return generic_page("Module not assigned")
    store["module_assigned"] = True
    return generic_page("Module assigned")


def store_module_screen(sim_state, form):
    if form.text("Action") != "SMOD" or form.text("Module_Type") != "util" \
            or form.text("Module_Code[1]") != "tandrel" \
            or form.text("Module_Assigned[1]") != "Yes" or form.int("Module_Count") != 1:
        return generic_page()
    # The screen's two generations of field names come together; the
    # install id must agree wherever it is given.
    install_id = form.int("StoreModule_Install_ID")
    for name in ("Module_ID[1]", "Modules[1]:id"):
        if form.has(name) and form.int(name) != install_id:
            return generic_page("Module not assigned")
    if form.has("Modules[1]:assigned") and form.text("Modules[1]:assigned") != "Yes":
        return generic_page("Module not assigned")
    return _assign(sim_state, form, install_id)


def module_manager_screen(sim_state, form):
    if form.text("Action") != "MMIN":
        return generic_page()
    return _assign(sim_state, form, form.int("ModuleManager_Install_ID"))


# Screen code -> handler(state, form) -> Page.
SCREENS = {
    "SUTL": connector_screen,
    "ABOU": about_screen,
    "LNAV": navigation_screen,
    "MOBE": module_search_screen,
    "DOMN": module_version_screen,
    "MODS": module_upload_screen,
    "SMOD": store_module_screen,
    "MODM": module_manager_screen,
}


def _json_page(value):
    # The platform separates names from values with a tab, which the
    # module search's marker relies on.
    text = json.dumps(value, separators=(",", ":\t"))
    return Page(text.encode("utf-8"), "application/json")


def _limit(form, data):
    count = form.int("Count") if form.has("Count") else 0
    return data[:count] if count > 0 else data


def store_list_function(sim_state, form):
    sort = form.text("Sort") or "code"
    key = sort.lstrip("-")
    if key not in ("code", "name"):
        key = "code"
    stores = sorted(sim_state["stores"], key=lambda s: s[key].lower(), reverse=sort.startswith("-"))
    data = [{"id": n, "code": s["code"], "name": s["name"]} for n, s in enumerate(stores, 1)]
    data = _limit(form, data)
    return _json_page({"success": 1, "data": {"total_count": len(data), "start_offset": 0,
                                               "data": data}})


def module_list_function(sim_state, form):
    module = sim_state["module"]
    data = []
    if module["installed"] and "tandrel" in form.text("Filter").lower():
        data.append({"id": module["install_id"], "code": "tandrel",
                     "name": module.get("name", "Tandrel Connector"),
                     "module": "modules/util/tandrel5.vnx", "version": module["version"]})
    data = _limit(form, data)
    return _json_page({"success": 1, "data": {"total_count": len(data), "start_offset": 0,
                                               "data": data}})


# JSON function name -> handler(state, form) -> Page.
FUNCTIONS = {
    "StoreList_Load_Query": store_list_function,
    "ModuleList_Load_Query": module_list_function,
}


def admin_request(sim_state, form):
    handler = SCREENS.get(form.text("Screen"))
    if handler is None:
        return generic_page()
    return handler(sim_state, form)


def json_request(sim_state, form):
    name = form.text("Function")
    handler = FUNCTIONS.get(name)
    if handler is None:
        return json_error("invalid_function", "Unknown function '%s'" % name)
    if form.text("Session_Type") != "admin":
        return json_error("invalid_session_type", "Functions need an administrative session")
    return handler(sim_state, form)
