"""The store platform's own pages: the administration pages that stand in
the way of a request, the screens of admin.vnx and the functions of
json.vnx. Screens and functions are looked up in two tables, so further
administration screens are one entry each."""

import store as connector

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


# Screen code -> handler(state, form) -> Page. The administration screens
# (About, navigation, module search, upload, assignment) join this table.
SCREENS = {
    "SUTL": connector_screen,
}

# JSON function name -> handler(state, form) -> Page.
FUNCTIONS = {}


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
    return handler(sim_state, form)
