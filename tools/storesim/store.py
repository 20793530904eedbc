"""The state of a simulated store and the connector module's actions.

Everything here works on plain dictionaries, the same shape as the JSON
fixture, so that what a test loads is what it reads back.
"""

import copy
import threading

from forms import atoi

ADDRESS = ["fname", "lname", "email", "comp", "phone", "fax", "addr", "addr1",
           "addr2", "city", "state", "zip", "cntry"]
ADDRESS_FIELDS = (["ship_" + a for a in ADDRESS] + ["bill_" + a for a in ADDRESS])

# (attribute, kind) in the order the connector writes them; kind is
# "i" (integer), "f" (number) or "s" (text).
PRODUCT_ATTRS = [
    ("id", "i"), ("catcount", "i"), ("agrpcount", "i"), ("pgrpcount", "i"),
    ("order", "i"), ("code", "s"), ("name", "s"), ("sku", "s"),
    ("canonical_category", "s"), ("alternate_display", "s"),
    ("thumbnail", "s"), ("image", "s"), ("price", "f"), ("cost", "f"),
    ("desc", "s"), ("weight", "f"), ("taxable", "i"), ("active", "i"),
    ("qb_listid", "s"), ("width", "f"), ("length", "f"), ("height", "f"),
    ("inventory_active", "i"), ("inventory_stock", "i"),
    ("inventory_low", "i"), ("inventory_out", "i"), ("deleted", "i"),
]
CUSTOMER_ATTRS = ([("id", "i"), ("pgrpcount", "i"), ("login", "s"),
                   ("pw_email", "s"), ("password", "s")]
                  + [(f, "s") for f in ADDRESS_FIELDS]
                  + [("qb_listid", "s"), ("deleted", "i")])
ORDER_ATTRS = ([("id", "i"), ("batch_id", "i"), ("processed", "i"),
                ("date", "i"), ("cust_id", "i")]
               + [(f, "s") for f in ADDRESS_FIELDS]
               + [("affil_code", "s"), ("total", "f"), ("pay_method", "s")])
ITEM_ATTRS = [("order_id", "i"), ("line_id", "i"), ("product_id", "i"),
              ("code", "s"), ("name", "s"), ("sku", "s"), ("price", "f"),
              ("weight", "f"), ("taxable", "i"), ("upsold", "i"),
              ("quantity", "i")]
OPTION_ATTRS = [("line_id", "i"), ("attr_id", "i"), ("attr_code", "s"),
                ("option_id", "i"), ("opt_code", "s"), ("price", "f"),
                ("data", "s"), ("data_long", "s")]
CHARGE_ATTRS = [("order_id", "i"), ("charge_id", "i"), ("module_id", "i"),
                ("type", "s"), ("desc", "s"), ("amount", "f"),
                ("disp_amt", "f"), ("tax_exempt", "i")]
PAYMENT_FIELD_ATTRS = [("label", "s"), ("value", "s")]
PAYMENT_METHOD_ATTRS = [("module", "s"), ("code", "s"), ("name", "s")]
LIST_ITEM_ATTRS = [("id", "i"), ("code", "s"), ("name", "s")]

# Form field suffix -> record attribute, for the product and customer sends.
PRODUCT_FORM = [
    ("Code", "code"), ("Name", "name"), ("SKU", "sku"),
    ("CanonicalCategory", "canonical_category"),
    ("AlternateDisplay", "alternate_display"), ("Cost", "cost"),
    ("Price", "price"), ("Weight", "weight"), ("Image", "image"),
    ("Thumbnail", "thumbnail"), ("Descrip", "desc"), ("Taxable", "taxable"),
    ("Active", "active"), ("Width", "width"), ("Length", "length"),
    ("Height", "height"), ("Inventory_Active", "inventory_active"),
    ("Inventory_Stock", "inventory_stock"), ("Inventory_Low", "inventory_low"),
    ("Inventory_Out", "inventory_out"),
]
_ADDRESS_FORM = [("FirstName", "fname"), ("LastName", "lname"),
                 ("Email", "email"), ("Company", "comp"), ("Phone", "phone"),
                 ("Fax", "fax"), ("Addr", "addr"), ("Addr1", "addr1"),
                 ("Addr2", "addr2"), ("City", "city"), ("State", "state"),
                 ("Zip", "zip"), ("Country", "cntry")]
CUSTOMER_FORM = ([("Login", "login"), ("Password", "password"),
                  ("PW_Email", "pw_email")]
                 + [("Ship" + f, "ship_" + a) for f, a in _ADDRESS_FORM]
                 + [("Bill" + f, "bill_" + a) for f, a in _ADDRESS_FORM])

MODULE_CODE = "tandrel"
DEFAULT_PROMPT = "Enter the passphrase that protects this store's payment data"


class ConnectorError(Exception):
    """A failed action: answered with success="0"."""

    def __init__(self, error, field="", message=""):
        Exception.__init__(self, error)
        self.error = error
        self.field = field
        self.message = message


class Passphrase(ConnectorError):
    """A failed payment action that asks for the passphrase."""

    def __init__(self, error, prompt, message=""):
        ConnectorError.__init__(self, error, "Tandrel_Passphrase", message)
        self.prompt = prompt


# ---------------------------------------------------------------------------
# State

def _defaults(attrs):
    return {name: (0.0 if kind == "f" else 0 if kind == "i" else "")
            for name, kind in attrs}


def _fill(record, attrs):
    for name, value in _defaults(attrs).items():
        record.setdefault(name, value)
    return record


def normalize_state(raw):
    """Returns a complete state from a fixture that may leave out whatever
    has its default."""
    state = copy.deepcopy(raw) if raw else {}
    state.setdefault("login", "admin")
    state.setdefault("password", "admin")
    state.setdefault("encoding", "utf-8")
    platform = state.setdefault("platform", {})
    platform.setdefault("version", "9.07.00")
    platform.setdefault("patches", [])
    module = state.setdefault("module", {})
    module.setdefault("installed", True)
    module.setdefault("version", "5.0200")
    module.setdefault("install_id", 17)
    stores = state.setdefault("stores", [])
    if not stores:
        stores.append({"code": "S1", "name": "Main Store"})
    for store in stores:
        normalize_store(store)
    return state


def normalize_store(store):
    store.setdefault("code", "S1")
    store.setdefault("name", store["code"])
    store.setdefault("uuid", "")
    store.setdefault("module_assigned", True)
    store.setdefault("maintenance", False)
    store.setdefault("payment_passphrase", "")
    store.setdefault("passphrase_prompt", DEFAULT_PROMPT)
    for key in ("products", "customers", "orders", "payment_methods",
                "price_groups", "availability_groups", "mailing_lists",
                "product_custom_fields", "customer_custom_fields"):
        store.setdefault(key, [])
    for p in store["products"]:
        _normalize_synced(p, PRODUCT_ATTRS)
        p.setdefault("availability_groups", [])
    for c in store["customers"]:
        _normalize_synced(c, CUSTOMER_ATTRS)
        c.setdefault("mailing_lists", [])
    for o in store["orders"]:
        normalize_order(o)
    for m in store["payment_methods"]:
        _fill(m, PAYMENT_METHOD_ATTRS)
    for key in ("price_groups", "availability_groups", "mailing_lists"):
        for i, item in enumerate(store[key], 1):
            item.setdefault("id", i)
            _fill(item, LIST_ITEM_ATTRS)
    for key in ("product_custom_fields", "customer_custom_fields"):
        for f in store[key]:
            f.setdefault("id", "")
            f.setdefault("name", f["id"])
    _number(store["products"])
    _number(store["customers"])
    _number(store["orders"])
    return store


def _normalize_synced(record, attrs):
    _fill(record, attrs)
    record.setdefault("custom_fields", {})
    record.setdefault("price_groups", [])
    record.setdefault("modified", False)


def _number(records):
    used = {r["id"] for r in records if r.get("id")}
    next_id = max(used, default=0) + 1
    for r in records:
        if not r.get("id"):
            r["id"] = next_id
            next_id += 1


def normalize_order(order):
    computed = "total" not in order or order["total"] in (None, "")
    _fill(order, ORDER_ATTRS)
    order.setdefault("items", [])
    order.setdefault("charges", [])
    order.setdefault("payment_fields", [])
    order.setdefault("payment_decline", "")
    for n, item in enumerate(order["items"], 1):
        item.setdefault("order_id", order["id"])
        item.setdefault("line_id", order["id"] * 100 + n)
        item.setdefault("quantity", 1)
        _fill(item, ITEM_ATTRS)
        item.setdefault("options", [])
        for opt in item["options"]:
            opt.setdefault("line_id", item["line_id"])
            _fill(opt, OPTION_ATTRS)
    for n, charge in enumerate(order["charges"], 1):
        charge.setdefault("order_id", order["id"])
        charge.setdefault("charge_id", n)
        charge.setdefault("disp_amt", charge.get("amount", 0.0))
        _fill(charge, CHARGE_ATTRS)
    for field in order["payment_fields"]:
        _fill(field, PAYMENT_FIELD_ATTRS)
    if computed:
        order["total"] = order_total(order)


def order_total(order):
    total = 0.0
    for item in order.get("items", []):
        unit = item.get("price", 0.0) + sum(o.get("price", 0.0) for o in item.get("options", []))
        total += unit * item.get("quantity", 1)
    total += sum(c.get("amount", 0.0) for c in order.get("charges", []))
    return round(total, 2)


def find_store(state, code):
    for store in state["stores"]:
        if store["code"].lower() == code.lower():
            return store
    return None


# ---------------------------------------------------------------------------
# XML replies

def format_number(value):
    text = "%.4f" % float(value)
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def format_value(value, kind):
    if kind == "i":
        return str(int(value))
    if kind == "f":
        return format_number(value)
    return "" if value is None else str(value)


_ESCAPES = {"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;",
            "'": "&apos;", "\t": "&#9;", "\n": "&#10;", "\r": "&#13;"}


def xml_escape(text):
    return "".join(_ESCAPES.get(ch, ch) for ch in text)


def element(name, attrs, children=None):
    """One element with its attributes as (name, text) pairs; children is a
    list of element texts, or None for a self-closing tag."""
    head = "<" + name + "".join(' %s="%s"' % (k, xml_escape(v)) for k, v in attrs)
    if not children:
        return head + "/>"
    return head + ">\n" + "\n".join(children) + "\n</" + name + ">"


def record_attrs(record, attrs):
    return [(name, format_value(record.get(name), kind)) for name, kind in attrs]


def custom_field_element(field_id, value, name=None):
    attrs = [("id", field_id)]
    if name is not None:
        attrs.append(("name", name))
    if value is not None:
        attrs.append(("value", value))
    return element("CustomField", attrs)


def product_element(store, product):
    names = {f["id"].lower(): f["name"] for f in store["product_custom_fields"]}
    children = [custom_field_element(k, v, names.get(k.lower(), k))
                for k, v in product["custom_fields"].items()]
    return element("Product", record_attrs(product, PRODUCT_ATTRS), children)


def customer_element(store, customer):
    names = {f["id"].lower(): f["name"] for f in store["customer_custom_fields"]}
    children = [custom_field_element(k, v, names.get(k.lower(), k))
                for k, v in customer["custom_fields"].items()]
    return element("Customer", record_attrs(customer, CUSTOMER_ATTRS), children)


def order_element(store, order, with_payment=False):
    children = []
    customer = _find(store["customers"], order["cust_id"]) if order["cust_id"] else None
    if customer is not None:
        children.append(customer_element(store, customer))
    for item in order["items"]:
        inner = []
        product = _find(store["products"], item["product_id"]) if item["product_id"] else None
        if product is not None:
            inner.append(product_element(store, product))
        inner += [element("OrderOption", record_attrs(o, OPTION_ATTRS)) for o in item["options"]]
        children.append(element("OrderItem", record_attrs(item, ITEM_ATTRS), inner))
    children += [element("OrderCharge", record_attrs(c, CHARGE_ATTRS)) for c in order["charges"]]
    if with_payment:
        children += [element("PaymentField", record_attrs(f, PAYMENT_FIELD_ATTRS))
                     for f in order["payment_fields"]]
    return element("Order", record_attrs(order, ORDER_ATTRS), children)


class ConnectorReply:
    """A connector reply before it is written out, so that faults can change
    its Status or drop it."""

    def __init__(self, status, records=(), passphrase=None):
        self.status = status          # dict of Status attributes, or None
        self.records = list(records)  # element texts
        self.passphrase = passphrase  # prompt text, or None
        self.padding = 0

    def render(self, encoding, version):
        lines = ['<?xml version="1.0" encoding="%s"?>' % encoding,
                 '<TandrelResponse version="%s">' % xml_escape(version)]
        if self.padding:
            lines.append(" " * self.padding)
        if self.status is not None:
            lines.append(element("Status", list(self.status.items())))
        if self.passphrase is not None:
            lines.append(element("Passphrase", [("prompt", self.passphrase)]))
        lines += self.records
        lines.append("</TandrelResponse>")
        return ("\n".join(lines) + "\n").encode(encoding, errors="replace")


def success(message="", records=()):
    return ConnectorReply({"success": "1", "message": message}, records)


def failure(error, field="", message=""):
    status = {"success": "0", "field": field, "error": error}
    if message:
        status["message"] = message
    return ConnectorReply(status)


# ---------------------------------------------------------------------------
# Connector actions

class _Index:
    """One list's records by id and by a lower-case key (code, login), each
    in list order, so that a look-up does not walk the list. The actions
    keep it in step (appends, changed keys); a removal, or a list whose
    length changed otherwise, has it taken anew."""

    def __init__(self, records):
        self.records = records
        self.count = len(records)
        self.rank = {}                  # id(record) -> a number rising in list order
        self.by_id = {}
        self.by_key = {}                # key -> {lower-case value -> records}
        self.highest_id = None
        for r in records:
            self._take(r)

    def _take(self, record):
        self.rank[id(record)] = len(self.rank)
        self.by_id.setdefault(record["id"], []).append(record)

    def keyed(self, key):
        values = self.by_key.get(key)
        if values is None:
            values = {}
            for r in self.records:
                values.setdefault(r[key].lower(), []).append(r)
            self.by_key[key] = values
        return values

    def appended(self, record):
        self.count += 1
        self._take(record)
        for key, values in self.by_key.items():
            values.setdefault(record[key].lower(), []).append(record)
        if self.highest_id is not None:
            self.highest_id = max(self.highest_id, record["id"])

    def refile(self, record, before):
        """Files a record under its id and keys of now; `before` holds what
        they were ({"id": .., key: ..})."""
        for name, old in before.items():
            new = record[name]
            values = self.by_id if name == "id" else self.by_key.get(name)
            if values is None:
                continue
            if name != "id":
                old, new = old.lower(), new.lower()
            if old == new:
                continue
            bucket = values.get(old, [])
            bucket[:] = [r for r in bucket if r is not record]
            bucket = values.setdefault(new, [])
            bucket.append(record)
            bucket.sort(key=lambda r: self.rank[id(r)])
        if "id" in before and self.highest_id is not None:
            self.highest_id = max(self.highest_id, record["id"]) \
                if before["id"] <= record["id"] else None

    def next_id(self):
        if self.highest_id is None:
            self.highest_id = max((r["id"] for r in self.records), default=0)
        return self.highest_id + 1


# id(list) -> its index; an index holds its list, so the id stays that list's.
_INDEXES = {}
_KEPT_INDEXES = 64
_INDEXES_LOCK = threading.Lock()     # simulators of one process share them


def _index(records):
    with _INDEXES_LOCK:
        index = _INDEXES.get(id(records))
        if index is None or index.records is not records or index.count != len(records):
            _INDEXES.pop(id(records), None)
            index = _Index(records)
            _INDEXES[id(records)] = index
            while len(_INDEXES) > _KEPT_INDEXES:
                del _INDEXES[next(iter(_INDEXES))]
        return index


def _forget(records):
    with _INDEXES_LOCK:
        _INDEXES.pop(id(records), None)


def _find(records, record_id):
    for r in _index(records).by_id.get(record_id, ()):
        if r["id"] == record_id:
            return r
    return None


def _find_by(records, key, value):
    if not value:
        return None
    for r in _index(records).keyed(key).get(value.lower(), ()):
        if not r["deleted"] and r[key].lower() == value.lower():
            return r
    return None


def _parse_value(text, kind):
    if kind == "i":
        return atoi(text)
    if kind == "f":
        from forms import atof
        return atof(text)
    return text


def _parse_ids(text):
    return [atoi(part) for part in text.split(",") if part.strip()]


def _custom_fields(form, prefix):
    """Reads the numbered custom-field pairs; the count must agree."""
    pairs = []
    n = 1
    while form.has("%s_CustomField_%d_ID" % (prefix, n)):
        pairs.append((form.text("%s_CustomField_%d_ID" % (prefix, n)),
                      form.text("%s_CustomField_%d_Value" % (prefix, n))))
        n += 1
    if form.has(prefix + "_CustomField_Count"):
        count = form.int(prefix + "_CustomField_Count")
        if count != len(pairs):
            raise ConnectorError("Custom field count %d does not match %d fields sent"
                                 % (count, len(pairs)), prefix + "_CustomField_Count")
    elif pairs:
        raise ConnectorError("Custom field count missing", prefix + "_CustomField_Count")
    return pairs


def _sync_record(store, form, layout):
    """The shared body of the product and customer sends."""
    prefix, records, form_map, attrs, key, noun = layout
    kinds = dict(attrs)
    record_id = form.int(prefix + "_ID") if form.has(prefix + "_ID") else 0
    list_id = form.text(prefix + "_List_ID") if form.has(prefix + "_List_ID") else None
    sync = form.text(prefix + "_Sync", None)
    overwrite = form.int(prefix + "_Overwrite") == 1
    overwrite_list_id = form.int(prefix + "_Overwrite_List_ID") == 1
    values = {}
    for suffix, attr in form_map:
        if form.has(prefix + "_" + suffix):
            values[attr] = _parse_value(form.text(prefix + "_" + suffix), kinds[attr])
    custom = _custom_fields(form, prefix)
    groups = {}
    for suffix, attr in (("PriceGroups", "price_groups"),
                         ("AvailabilityGroups", "availability_groups"),
                         ("MailingLists", "mailing_lists")):
        if form.has(prefix + "_" + suffix):
            groups[attr] = _parse_ids(form.text(prefix + "_" + suffix))

    if record_id:
        record = _find(records, record_id)
        if record is None or record["deleted"]:
            raise ConnectorError("%s #%d not found" % (noun, record_id), prefix + "_ID")
        existed = True
    else:
        record = _find_by(records, key, values.get(key, ""))
        if record is None and not values.get(key) and noun == "Customer" and list_id not in (None, "", "none"):
            # A customer sent again from QuickBooks (its first reply was
            # lost) carries no login but the same List ID: it is the same one.
            record = next((r for r in records if not r["deleted"] and r["qb_listid"] == list_id), None)
        existed = record is not None
        if record is None:
            new_id = _index(records).next_id()
            if not values.get(key) and noun == "Customer":
                # A customer created from the accounting side arrives without a
                # login: the store makes an account for it and reports the login
                # and password it chose, which the synchronization carries back.
                _new_account(records, values, new_id)
            if not values.get(key):
                raise ConnectorError("A %s %s is required" % (noun.lower(), key),
                                     prefix + "_" + form_map[0][0])
            record = _fill({"id": new_id}, attrs)
            record.update({"custom_fields": {}, "price_groups": [], "modified": False})
            if noun == "Product":
                record["active"] = 1
                record["availability_groups"] = []
            else:
                record["mailing_lists"] = []
            index = _index(records)
            records.append(record)
            index.appended(record)

    if list_id is not None:
        current = record["qb_listid"]
        linked = current not in ("", "none")
        if existed and linked and list_id and current != list_id and not overwrite_list_id:
            raise ConnectorError("List ID mismatch", prefix + "_List_ID")
        if overwrite_list_id or not existed or (list_id and not linked):
            record["qb_listid"] = list_id

    # The store wins over a synchronization that does not overwrite, for a
    # record changed in the store since it was last reported.
    store_wins = existed and sync == "0" and record["modified"] and not overwrite
    if not store_wins:
        before = {key: record[key]}
        record.update(values)
        _index(records).refile(record, before)
        for field_id, value in custom:
            _set_custom(record["custom_fields"], field_id, value)
        for attr, ids in groups.items():
            record[attr] = ids
        if sync == "0" and overwrite:
            record["modified"] = False
    if sync == "1":
        record["modified"] = True
    return record, existed


def _new_account(records, values, new_id):
    """A login that no other customer has, from the e-mail address when there is
    one, and a password of the store's making."""
    base = (values.get("pw_email") or values.get("ship_email") or "").strip()
    base = base or "customer%d" % new_id
    taken = {str(r.get("login", "")).lower() for r in records}
    login, n = base, 1
    while login.lower() in taken:
        n += 1
        login = "%s-%d" % (base, n)
    values["login"] = login
    if not values.get("password"):
        values["password"] = "pw%06d" % (new_id * 7919 % 1000000)


def _set_custom(fields, field_id, value):
    for k in list(fields):
        if k.lower() == field_id.lower():
            fields[k] = value
            return
    fields[field_id] = value


PRODUCT_SPEC = ("Tandrel_Product", None, PRODUCT_FORM, PRODUCT_ATTRS, "code", "Product")
CUSTOMER_SPEC = ("Tandrel_Customer", None, CUSTOMER_FORM, CUSTOMER_ATTRS, "login", "Customer")


def _with_records(layout, records):
    return (layout[0], records) + layout[2:]


def action_patc(state, store, form):
    code = form.text("Patch_Code")
    if any(p.lower() == code.lower() for p in state["platform"]["patches"]):
        return success("Patch '%s' is installed" % code)
    raise ConnectorError("Patch '%s' is not installed" % code, "Patch_Code")


def action_mnt1(state, store, form):
    store["maintenance"] = True
    return success("Maintenance mode enabled")


def action_mnt0(state, store, form):
    store["maintenance"] = False
    return success("Maintenance mode disabled")


def action_psyc(state, store, form):
    product, existed = _sync_record(store, form, _with_records(PRODUCT_SPEC, store["products"]))
    return success("Product updated" if existed else "Product added",
                   [product_element(store, product)])


def action_pdel(state, store, form):
    product_id = form.int("Tandrel_Product_ID")
    product = _find(store["products"], product_id)
    if product is None:
        raise ConnectorError("Product #%d not found" % product_id, "Tandrel_Product_ID")
    store["products"].remove(product)
    _forget(store["products"])
    return success("Product deleted")


def action_prda(state, store, form):
    return success("", [product_element(store, p) for p in store["products"]])


def action_prds(state, store, form):
    # Reporting a change consumes it: the next list holds only what changed
    # after this one, as an incremental scan expects.
    listed = [p for p in store["products"] if p["modified"] or p["deleted"]]
    records = [product_element(store, p) for p in listed]
    for p in listed:
        p["modified"] = False
    return success("", records)


def action_pmth(state, store, form):
    return success("", [element("PaymentMethod", record_attrs(m, PAYMENT_METHOD_ATTRS))
                        for m in store["payment_methods"]])


def action_ords(state, store, form):
    last = form.int("Tandrel_OrderList_Last_ID")
    orders = sorted((o for o in store["orders"] if o["id"] > last), key=lambda o: o["id"])
    return success("", [order_element(store, o) for o in orders])


def action_ordr(state, store, form):
    order_id = form.int("Tandrel_Order_ID")
    order = _find(store["orders"], order_id)
    if order is None:
        raise ConnectorError("Order #%d not found" % order_id, "Tandrel_Order_ID")
    return success("", [order_element(store, order)])


def action_ordp(state, store, form):
    order_id = form.int("Tandrel_Order_ID")
    process = form.text("Tandrel_Order_Process")
    passphrase = form.text("Tandrel_Passphrase")
    order = _find(store["orders"], order_id)
    if order is None:
        raise ConnectorError("Order #%d not found" % order_id, "Tandrel_Order_ID",
                             "Order #%d not found" % order_id)
    if store["payment_passphrase"] and passphrase != store["payment_passphrase"]:
        raise Passphrase("Invalid passphrase" if passphrase else "Passphrase required",
                         store["passphrase_prompt"])
    if process == "":
        message = "Payment information retrieved"
    elif process == "mark":
        order["processed"] = 1
        message = "Payment marked as processed"
    elif process == "process":
        if order["payment_decline"]:
            raise ConnectorError("Payment processing failed", "Tandrel_Order_Process",
                                 order["payment_decline"])
        order["processed"] = 1
        message = "Payment processed"
    else:
        raise ConnectorError("Unknown processing request '%s'" % process,
                             "Tandrel_Order_Process",
                             "Unknown processing request '%s'" % process)
    return success(message, [order_element(store, order, with_payment=True)])


def action_csyc(state, store, form):
    customer, existed = _sync_record(store, form, _with_records(CUSTOMER_SPEC, store["customers"]))
    return success("Customer updated" if existed else "Customer added",
                   [customer_element(store, customer)])


def action_cdel(state, store, form):
    customer_id = form.int("Tandrel_Customer_ID")
    customer = _find(store["customers"], customer_id)
    if customer is None:
        raise ConnectorError("Customer #%d not found" % customer_id, "Tandrel_Customer_ID")
    store["customers"].remove(customer)
    _forget(store["customers"])
    return success("Customer deleted")


def action_csta(state, store, form):
    return success("", [customer_element(store, c) for c in store["customers"]])


def action_csts(state, store, form):
    listed = [c for c in store["customers"] if c["modified"] or c["deleted"]]
    records = [customer_element(store, c) for c in listed]
    for c in listed:
        c["modified"] = False
    return success("", records)


def _list_items(key):
    def action(state, store, form):
        return success("", [element("ListItem", record_attrs(i, LIST_ITEM_ATTRS))
                            for i in store[key]])
    return action


def _custom_field_definitions(key):
    def action(state, store, form):
        return success("", [custom_field_element(f["id"], None, f["name"])
                            for f in store[key]])
    return action


def action_rset(state, store, form):
    for record in store["products"] + store["customers"]:
        record["modified"] = False
    return success("Change tracking reset")


ACTIONS = {
    "PATC": action_patc, "MNT1": action_mnt1, "MNT0": action_mnt0,
    "PSYC": action_psyc, "PDEL": action_pdel, "PRDA": action_prda,
    "PRDS": action_prds, "PMTH": action_pmth, "ORDS": action_ords,
    "ORDR": action_ordr, "ORDP": action_ordp, "CSYC": action_csyc,
    "CDEL": action_cdel, "CSTA": action_csta, "CSTS": action_csts,
    "AGRP": _list_items("availability_groups"), "PGRP": _list_items("price_groups"),
    "MLST": _list_items("mailing_lists"),
    "PFLD": _custom_field_definitions("product_custom_fields"),
    "CFLD": _custom_field_definitions("customer_custom_fields"),
    "RSET": action_rset,
}

# The fields every action carries besides its own.
FRAME_FIELDS = ["UserName", "Password", "Store_Code", "Module_Code", "Action",
                "Tandrel_Action", "Screen", "TemporarySession"]


def run_connector(state, form):
    """Answers one request to the connector's screen. Returns a
    ConnectorReply, or None when the store would show an administration
    page instead (module missing or not assigned)."""
    for name in FRAME_FIELDS:
        form.has(name)
    if not state["module"]["installed"] or form.text("Module_Code") != MODULE_CODE:
        return None
    code = form.text("Store_Code")
    store = find_store(state, code)
    if store is None:
        return failure("Store '%s' not found" % code, "Store_Code")
    if not store["module_assigned"]:
        return None
    if form.text("Action") != "SUTL":
        return failure("Unknown action '%s'" % form.text("Action"), "Action")
    action = form.text("Tandrel_Action")
    handler = ACTIONS.get(action)
    if handler is None:
        return failure("Unknown action '%s'" % action, "Tandrel_Action")
    try:
        return handler(state, store, form)
    except Passphrase as e:
        reply = failure(e.error, e.field, e.message)
        reply.passphrase = e.prompt
        return reply
    except ConnectorError as e:
        return failure(e.error, e.field, e.message)
