"""The QuickBooks company: lists, items, customers, transactions, custom
fields and subscriptions, and the answer to every request the company knows.

A record is a dict keyed by qbXML element names, as its Ret element shows it
("ListID", "Name", "SalesTaxCodeRef": {"ListID", "FullName"}, "DataExtRet":
[...]); "_kind" names the Ret element without "Ret" where a list holds
several kinds (items, terms), and "_lines" holds a transaction's lines as
[tag, line] pairs in their order.
"""

import copy
import datetime
import fnmatch
import os
import re
import traceback
from decimal import Decimal, InvalidOperation, ROUND_HALF_UP

from listindex import ListIndex
from qbxml_tables import RESPONSE_ORDER
from validate import max_length

LISTS = ("accounts", "customers", "items", "sales_reps", "sales_tax_codes", "terms",
         "payment_methods", "ship_methods", "vendors", "employees", "other_names")
# Customers share their name space with these lists (a customer named like a
# vendor, an employee or an other name is 3100).
NAME_SHARERS = {"customers": ("vendors", "employees", "other_names")}
TXN_LISTS = {"Invoice": "invoices", "SalesReceipt": "sales_receipts", "SalesOrder": "sales_orders"}

ITEM_KINDS = ("ItemService", "ItemNonInventory", "ItemOtherCharge", "ItemInventory",
              "ItemInventoryAssembly", "ItemFixedAsset", "ItemSubtotal", "ItemDiscount",
              "ItemPayment", "ItemSalesTax", "ItemSalesTaxGroup", "ItemGroup")

DEFAULT_HOST = {
    "ProductName": "QuickBooks Premier Edition 2013",
    "MajorVersion": "23",
    "MinorVersion": "0",
    "Country": "US",
    "SupportedQBXMLVersion": ["1.0", "1.1", "2.0", "2.1", "3.0", "4.0", "4.1", "5.0", "6.0",
                              "7.0", "8.0", "9.0", "10.0", "11.0", "12.0", "13.0"],
    "IsAutomaticLogin": "false",
    "QBFileMode": "SingleUser",
}

OK = (0, "Info", "Status OK")
NO_MATCH = (1, "Info", "A query request did not find a matching object in QuickBooks")
INTERNAL_ERROR = (1000, "Error", "There has been an internal error when processing the request.")

# Which list a reference element points into, and the name QuickBooks gives that list.
REF_TARGETS = {
    "SalesTaxCodeRef": ("sales_tax_codes", "SalesTaxCode"),
    "CustomerSalesTaxCodeRef": ("sales_tax_codes", "SalesTaxCode"),
    "IncomeAccountRef": ("accounts", "Account"),
    "COGSAccountRef": ("accounts", "Account"),
    "AssetAccountRef": ("accounts", "Account"),
    "AccountRef": ("accounts", "Account"),
    "ExpenseAccountRef": ("accounts", "Account"),
    "ARAccountRef": ("accounts", "Account"),
    "DepositToAccountRef": ("accounts", "Account"),
    "CustomerRef": ("customers", "Customer"),
    "ItemRef": ("items", "Item"),
    "ItemGroupRef": ("items", "Item"),
    "ItemSalesTaxRef": ("items", "Item"),
    "ItemInventoryRef": ("items", "Item"),
    "TermsRef": ("terms", "Terms"),
    "SalesRepRef": ("sales_reps", "SalesRep"),
    "ShipMethodRef": ("ship_methods", "ShipMethod"),
    "PaymentMethodRef": ("payment_methods", "PaymentMethod"),
    "PreferredPaymentMethodRef": ("payment_methods", "PaymentMethod"),
}

BOOL_FIELDS = {"IsActive", "IsPending", "IsTaxable", "IsPrintItemsInGroup", "IsToBePrinted",
               "IsToBeEmailed", "IsStatementWithParent", "IsTaxIncluded", "IsPaid"}
# Numeric fields: status code, QuickBooks' word for the type, decimals kept.
NUMBER_KINDS = {}
for _tag in ("Amount", "CreditLimit", "TotalValue", "Balance", "TotalBalance"):
    NUMBER_KINDS[_tag] = (3040, "amount", 2)
for _tag in ("SalesPrice", "PurchaseCost", "Price", "Rate", "AverageCost"):
    NUMBER_KINDS[_tag] = (3045, "price", 5)
PERCENT_FIELDS = ("DiscountPct", "TaxRate", "RatePercent", "PricePercent", "DiscountRate",
                  "DiscountRatePercent", "SalesTaxPercentage")
for _tag in PERCENT_FIELDS[:4]:
    NUMBER_KINDS[_tag] = (3050, "percent", None)
for _tag in ("Quantity", "QuantityOnHand", "ReorderPoint", "BuildPoint", "StdDueDays",
             "StdDiscountDays", "DayOfMonthDue", "DueNextMonthDays", "DiscountDayOfMonth"):
    NUMBER_KINDS[_tag] = (3060, "quantity", None)
AMOUNT_FIELDS = {"SalesPrice", "PurchaseCost", "Price", "Amount", "Rate", "CreditLimit",
                 "TotalValue", "AverageCost", "Balance", "TotalBalance"}

# How QuickBooks names a list in its messages about parents.
PARENT_LISTS = {"customers": "Customers", "items": "Items", "accounts": "Accounts"}

# Object types a data extension can belong to, by the list that holds them.
LIST_DATAEXT_TYPES = {"Account": "accounts", "Customer": "customers", "Item": "items",
                      "Vendor": "vendors", "Employee": "employees", "OtherName": "other_names",
                      "SalesRep": "sales_reps", "Terms": "terms",
                      "PaymentMethod": "payment_methods", "ShipMethod": "ship_methods",
                      "SalesTaxCode": "sales_tax_codes"}


# Requests that a failure undoes from a log of what they changed (the records
# they change are noted before they change them; lists only grow at their
# end; counters and clock). Any other request is undone from a copy of the
# whole company taken before it, which costs as much as the company is big.
LOGGED_REQUESTS = re.compile(r"(\w+Query|Item\w+Add|Item\w+Mod|CustomerAdd|CustomerMod|ShipMethodAdd|"
                             r"PaymentMethodAdd|StandardTermsAdd|InvoiceAdd|SalesReceiptAdd|"
                             r"SalesOrderAdd|DataExtAdd|DataExtMod|DataExtDel|DataExtDefAdd)Rq")

# Set (to anything) to have every request checked: a failed request leaves
# the company exactly as before it, a request changes no record it did not
# note, and the indexes agree with indexes built anew. For the simulator's
# own tests; it costs a copy of the company per request.
CHECK_ENV = "QBSIM_CHECK_UNDO"


def list_keys(list_name):
    """What a list's records are looked up by."""
    keys = {"id": lambda r: r.get("ListID"),
            "name": lambda r: full_name_of(r).lower(),
            "parent": lambda r: r["ParentRef"].get("ListID") if r.get("ParentRef") else None}
    if list_name == "items":
        keys["kind"] = lambda r: r.get("_kind")
    return keys


TXN_KEYS = {"txn": lambda r: r.get("TxnID"),
            "ref": lambda r: r.get("RefNumber", "").lower()}


class RequestError(Exception):
    """A request that QuickBooks refuses with a status."""

    def __init__(self, code, severity, message):
        super().__init__(message)
        self.status = (code, severity, message)


def error(code, message):
    return RequestError(code, "Error", message)


def too_long(value, field):
    return error(3070, 'The string "%s" in the field "%s" is too long.' % (value, field))


def not_found(ident):
    return error(3120, 'Object "%s" specified in the request cannot be found.  QuickBooks '
                       'error message: Invalid argument.  The specified record does not '
                       'exist in the list.' % ident)


def bad_reference(list_name, ident, where):
    return error(3140, 'There is an invalid reference to QuickBooks %s "%s" in the %s.  '
                       'QuickBooks error message: Invalid argument.  The specified record '
                       'does not exist in the list.' % (list_name, ident, where))


# What QuickBooks takes for an object ID: hexadecimal digits, a hyphen and
# the decimal stamp ("80000123-1704214800", "10000-933270541", "1A2B-1704214800").
OBJECT_ID = re.compile(r"[0-9A-Fa-f]{1,8}-[0-9]{1,10}\Z")


# The built-in form templates QuickBooks names in every sales transaction.
TEMPLATES = {"Invoice": {"ListID": "10000-933270541", "FullName": "Intuit Product Invoice"},
             "SalesReceipt": {"ListID": "20000-933270541", "FullName": "Custom Sales Receipt"},
             "SalesOrder": {"ListID": "30000-933270541", "FullName": "Custom Sales Order"}}
# How QuickBooks classifies an account of each type for its cash flow report.
CASH_FLOW = {"AccountsPayable": "Operating", "AccountsReceivable": "Operating", "CreditCard": "Operating",
             "OtherCurrentLiability": "Operating", "OtherCurrentAsset": "Operating",
             "Equity": "Financing", "LongTermLiability": "Financing", "FixedAsset": "Investing",
             "OtherAsset": "Investing", "Bank": "NotApplicable", "NonPosting": "NotApplicable"}


def address_block(address):
    """The address as QuickBooks prints it (BillAddressBlock): its lines, then
    "City State PostalCode", then the country; five lines at most."""
    lines = [address.get("Addr%d" % n) for n in range(1, 6)]
    lines = [line for line in lines if line]
    city = " ".join(v for v in (address.get("City"), address.get("State"), address.get("PostalCode")) if v)
    if city:
        lines.append(city)
    if address.get("Country"):
        lines.append(address["Country"])
    return {"Addr%d" % (n + 1): line for n, line in enumerate(lines[:5])}


def with_real_shapes(record):
    """The fields QuickBooks derives for every answer: the printed address blocks."""
    for tag in ("BillAddress", "ShipAddress"):
        if isinstance(record.get(tag), dict) and record[tag]:
            record[tag + "Block"] = address_block(record[tag])
    return record


def real_defaults(list_name, record):
    """What QuickBooks keeps in a record that a fixture or an add leaves out."""
    if list_name == "customers":
        record.setdefault("Balance", "0.00")
        record.setdefault("TotalBalance", "0.00")
        record.setdefault("JobStatus", "None")
        record.setdefault("PreferredDeliveryMethod", "None")
    elif list_name == "accounts":
        record.setdefault("Balance", "0.00")
        record.setdefault("TotalBalance", record["Balance"])
        record.setdefault("CashFlowClassification", CASH_FLOW.get(record.get("AccountType"), "None"))


def bad_object_id(value, field):
    return error(3000, 'The given object ID "%s" in the field "%s" is invalid.' % (value, field))


def check_object_ids(request):
    """Every ListID and TxnID a request names, in a reference, a query, a
    change or a filter, must have the form of an object ID (3000)."""
    for element in request.iter():
        if element.tag in ("ListID", "TxnID") and not OBJECT_ID.match(element.text or ""):
            raise bad_object_id(element.text or "", element.tag)


def bad_parent(name, list_label):
    return error(3130, 'There is an invalid reference to a parent "%s" in the %s list.  QuickBooks '
                       'error message: Invalid argument.  The specified record does not exist in '
                       'the list.' % (name, list_label))


def name_in_use(name):
    return error(3100, 'The name "%s" of the list element is already in use.' % name)


def stale(edit_sequence):
    return error(3200, 'The provided edit sequence "%s" is out-of-date. ' % edit_sequence)


def missing_element(value):
    return RequestError(500, "Warn", 'The query request has not been fully completed. There '
                                     'was a required element ("%s") that could not be found '
                                     'in QuickBooks.' % value)


def money(value):
    return str(Decimal(value).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP))


def price(value):
    """A price as QuickBooks writes it: two decimals at least, five at most."""
    text = format(Decimal(value).quantize(Decimal("0.00001"), rounding=ROUND_HALF_UP), "f")
    whole, _, decimals = text.partition(".")
    return whole + "." + decimals.rstrip("0").ljust(2, "0")


def percent(value):
    """A percentage as QuickBooks writes it: two decimals at least ("7.50")."""
    text = str(value).strip().rstrip("%")
    try:
        return price(Decimal(text))
    except InvalidOperation:
        return text


def quantity(value):
    d = Decimal(value).normalize()
    text = format(d, "f")
    return text


def parse_offset(text):
    """A UTC offset, "-08:00"; "local" is this machine's, as for a QuickBooks
    that runs beside the programs (they read its times as local times)."""
    if text == "local":
        return datetime.timezone(datetime.datetime.now().astimezone().utcoffset())
    m = re.fullmatch(r"([+-])(\d\d):(\d\d)", text or "+00:00")
    if not m:
        raise ValueError("bad UTC offset %r" % text)
    minutes = int(m.group(2)) * 60 + int(m.group(3))
    return datetime.timezone(datetime.timedelta(minutes=-minutes if m.group(1) == "-" else minutes))


def format_time(moment):
    text = moment.strftime("%Y-%m-%dT%H:%M:%S%z")
    return text[:-2] + ":" + text[-2:]


def _stamp_of(text, zone, default):
    """The Unix time of a fixture's TimeModified, or default when it has none
    that reads."""
    moment = parse_time(text, zone) if text else None
    return int(moment.timestamp()) if isinstance(moment, datetime.datetime) else default


def parse_time(text, zone):
    """A qbXML DATETIMETYPE or DATETYPE; local times are the company's."""
    text = text.strip()
    try:
        if re.fullmatch(r"\d{4}-\d\d-\d\d", text):
            return datetime.datetime.strptime(text, "%Y-%m-%d").replace(tzinfo=zone)
        m = re.fullmatch(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(Z|[+-]\d\d:\d\d)?", text)
        if m:
            moment = datetime.datetime.strptime(m.group(1), "%Y-%m-%dT%H:%M:%S")
            if not m.group(2):
                return moment.replace(tzinfo=zone)
            if m.group(2) == "Z":
                return moment.replace(tzinfo=datetime.timezone.utc)
            return moment.replace(tzinfo=parse_offset(m.group(2)))
    except ValueError:
        pass
    return None


def element_value(element):
    """A request element as a record value: its text, or a dict of its children
    (a child that repeats becomes a list)."""
    children = list(element)
    if not children:
        return element.text or ""
    value = {}
    for child in children:
        v = element_value(child)
        if child.tag in value:
            if not isinstance(value[child.tag], list):
                value[child.tag] = [value[child.tag]]
            value[child.tag].append(v)
        else:
            value[child.tag] = v
    return value


def children_of(element, tag):
    return [c for c in element if c.tag == tag]


def child_text(element, tag, default=None):
    c = element.find(tag)
    if c is None:
        return default
    return c.text or ""


def ref_given(value):
    """A reference element that names something (an empty ListID names nothing)."""
    return isinstance(value, dict) and bool((value.get("ListID") or "").strip() or
                                            (value.get("FullName") or "").strip())


class Company:
    def __init__(self, state):
        self.state = normalize_state(state)
        self.zone = parse_offset(self.state["utc_offset"])
        self.internal_errors = []     # tracebacks of requests the simulator failed on
        self.indexes = {name: ListIndex(list_keys(name)) for name in LISTS}
        self.indexes.update({name: ListIndex(TXN_KEYS) for name in TXN_LISTS.values()})
        self._changed = {}            # id -> record changed since the indexes were settled
        self._undo = None             # what the running request changed, to undo it
        self._settle()

    # -- time and identifiers ----------------------------------------------

    def now(self):
        """The company's clock (real time, or the state's fixed clock that moves
        "clock_step" seconds per change, default 1) and the stamp of this change, which is the
        clock's Unix time or one more than the last stamp when that is not
        later."""
        counters = self.state["counters"]
        clock = self.state.get("clock")
        if clock:
            moment = parse_time(clock, self.zone)
            step = self.state.get("clock_step", 1)
            self.state["clock"] = (moment + datetime.timedelta(seconds=step)).strftime(
                "%Y-%m-%dT%H:%M:%S")
        else:
            moment = datetime.datetime.now(self.zone).replace(microsecond=0)
        stamp = int(moment.timestamp())
        # EditSequences must change with every change, even within one second;
        # the times stay those of the clock.
        if stamp <= counters["last_stamp"]:
            stamp = counters["last_stamp"] + 1
        counters["last_stamp"] = stamp
        return moment.astimezone(self.zone), stamp

    def new_list_id(self, stamp):
        counters = self.state["counters"]
        counters["list"] += 1
        return "%08X-%d" % (counters["list"], stamp)

    def new_txn_id(self, stamp):
        counters = self.state["counters"]
        counters["txn"] += 1
        return "%X-%d" % (counters["txn"], stamp)

    def touch(self, record, new=False):
        moment, stamp = self.now()
        text = format_time(moment)
        if new:
            record["TimeCreated"] = text
        record["TimeModified"] = text
        record["EditSequence"] = str(stamp)
        return stamp

    # -- look-ups -------------------------------------------------------------

    def candidates(self, list_name, key_name, key):
        """The records of a list whose key is `key`, in list order."""
        return self.indexes[list_name].lookup(key_name, key, self._changed.values())

    def find(self, list_name, list_id=None, full_name=None):
        """The first record in list order with this ListID or full name."""
        found = []
        if list_id is not None:
            found += self.candidates(list_name, "id", list_id)[:1]
        if full_name is not None:
            found += self.candidates(list_name, "name", full_name.lower())[:1]
        if not found:
            return None
        return min(found, key=self.indexes[list_name].position_of)

    def changing(self, record):
        """Notes a record of the company before the running request changes it."""
        if id(record) in self._changed:
            return
        self._changed[id(record)] = record
        if self._undo is not None:
            self._undo["records"].append((record, copy.deepcopy(record)))

    def _settle(self, anew=False):
        """Brings the indexes in step with the lists and the changed records."""
        for list_name, index in self.indexes.items():
            if anew:
                index.records = None
            index.sync(self.state[list_name])
        for record in self._changed.values():
            for index in self.indexes.values():
                if index.holds(record):
                    index.update(record)
                    break
        self._changed = {}

    def resolve_ref(self, tag, value, where, list_name=None):
        """The reference as QuickBooks answers it ({ListID, FullName}), or an error."""
        target = REF_TARGETS.get(tag)
        if list_name is None:
            if target is None:
                return value
            list_name = target[0]
        label = target[1] if target else "list element"
        list_id = (value.get("ListID") or "").strip() or None
        full_name = (value.get("FullName") or "").strip() or None
        record = self.find(list_name, list_id=list_id) if list_id else \
            self.find(list_name, full_name=full_name)
        if record is None:
            raise bad_reference(label, list_id or full_name, where)
        return {"ListID": record["ListID"], "FullName": full_name_of(record)}

    def check_name_free(self, list_name, full_name, own=None):
        for name in (list_name,) + NAME_SHARERS.get(list_name, ()):
            for record in self.candidates(name, "name", full_name.lower()):
                if record is not own:
                    raise name_in_use(full_name)

    # -- the message ------------------------------------------------------------

    def process(self, parsed, override=None):
        """Runs every request of a parsed message; returns one answer per request
        that ran: (Rs tag, requestID or None, status, [(Ret tag, record)])."""
        answers = Answers(version=parsed.version)
        faults = getattr(parsed, "value_faults", None) or {}
        for index, request in enumerate(parsed.requests):
            rs_tag = request.tag[:-2] + "Rs"
            request_id = request.get("requestID")
            status, rets = None, []
            if override is not None:
                status = override(request)
            if status is None and index in faults:
                # A value QuickBooks cannot convert: the request does not run.
                status = faults[index]
            if status is None:
                status, rets = self.run(request, parsed.version)
            answers.append((rs_tag, request_id, status, rets))
            if status[1] == "Error" and parsed.on_error == "stopOnError":
                break
        return answers

    def run(self, request, version):
        """One request; a request that fails leaves the company as it was."""
        self._settle()      # lists changed between requests (by tests) are taken in
        logged = LOGGED_REQUESTS.fullmatch(request.tag) is not None
        checked = copy.deepcopy(self.state) if os.environ.get(CHECK_ENV) else None
        snapshot = None
        if logged:
            self._undo = {"records": [], "clock": self.state.get("clock"),
                          "counters": copy.deepcopy(self.state["counters"]),
                          "lengths": {name: len(value) for name, value in self.state.items()
                                      if isinstance(value, list)}}
        else:
            snapshot = copy.deepcopy(self.state)
        failed = True
        try:
            check_object_ids(request)
            handler = getattr(self, "do_" + request.tag[:-2])
            status, rets = handler(request, version)
            failed = False
        except RequestError as e:
            status, rets = e.status, []
        except Exception:       # a fault of the simulator: QuickBooks' internal error
            self.internal_errors.append(traceback.format_exc())
            status, rets = INTERNAL_ERROR, []
        undo, self._undo = self._undo, None
        if failed:
            if logged:
                self._undo_logged(undo)
            else:
                self.state = snapshot
        noted = set(self._changed)
        self._settle(anew=not logged)
        if checked is not None:
            self._check(request.tag, checked, failed, undo, noted)
        return status, rets

    def _undo_logged(self, undo):
        for record, before in reversed(undo["records"]):
            record.clear()
            record.update(before)
        for name, length in undo["lengths"].items():
            del self.state[name][length:]
        counters = self.state["counters"]
        counters.clear()
        counters.update(undo["counters"])
        self.state["clock"] = undo["clock"]

    def _check(self, tag, before, failed, undo, noted):
        problems = []
        if failed:
            if self.state != before:
                problems.append("the failed request changed the company")
        elif undo is not None:
            for name, value in before.items():
                if name in ("counters", "clock"):
                    continue
                now = self.state.get(name)
                if isinstance(value, list):
                    for i, record in enumerate(value):
                        if id(now[i]) not in noted and now[i] != record:
                            problems.append("%s[%d] changed without being noted" % (name, i))
                elif id(now) not in noted and now != value:
                    problems.append("%s changed without being noted" % name)
        for name, index in self.indexes.items():
            if not index.check():
                problems.append("the index of %s is out of step" % name)
        if problems:
            raise AssertionError("%s: %s" % (tag, "; ".join(problems)))

    # -- field rules --------------------------------------------------------------

    def take_fields(self, element, path, record, where, skip=()):
        """Copies an Add or Mod element's children into the record the way QuickBooks
        keeps them: limits checked, booleans and amounts normalized, references
        resolved. An empty reference leaves the field as it was."""
        for child in element:
            tag = child.tag
            if tag in skip:
                continue
            value = element_value(child)
            if tag.endswith("Ref") and isinstance(value, dict):
                if not ref_given(value):
                    continue
                record[tag] = self.resolve_ref(tag, value, where)
                continue
            if isinstance(value, dict):
                block = record.get(tag)
                block = dict(block) if isinstance(block, dict) else {}
                self.take_fields(child, path + "/" + tag, block, where)
                # An empty element clears its line: QuickBooks then holds
                # (and answers) none, as if it had never been set.
                record[tag] = {key: kept for key, kept in block.items() if kept != ""}
                continue
            record[tag] = self.field_value(path + "/" + tag, tag, value)

    def field_value(self, path, tag, value):
        limit = max_length(path)
        if limit is not None and len(value) > limit:
            raise too_long(value, tag)
        if tag in BOOL_FIELDS:
            lowered = value.strip().lower()
            if lowered in ("1", "true"):
                return "true"
            if lowered in ("0", "false"):
                return "false"
            raise error(3010, 'There was an error when converting the boolean value "%s" '
                              'in the field "%s"' % (value, tag))
        kind = NUMBER_KINDS.get(tag)
        if kind:
            code, word, places = kind
            try:
                number = Decimal(value.strip())
                if not number.is_finite():
                    raise InvalidOperation
            except InvalidOperation:
                number = None
            # QuickBooks keeps two decimals of an amount and five of a price.
            if number is None or places is not None and -number.as_tuple().exponent > places:
                raise error(code, 'There was an error when converting the %s "%s" in the '
                                  'field "%s".' % (word, value, tag))
            if code == 3040:
                return money(number)
            if code == 3045:
                return price(number)
            if code == 3050:
                return percent(number)
            return quantity(number)
        return value

    # -- host and company -----------------------------------------------------------

    def do_HostQuery(self, request, version):
        return OK, [("HostRet", dict(self.state["host"]))]

    def do_CompanyQuery(self, request, version):
        company = dict(self.state["company"])
        company["DataExtRet"] = self.owned_dataext(company.get("DataExtRet", []),
                                                   [c.text or "" for c in
                                                    children_of(request, "OwnerID")])
        return OK, [("CompanyRet", company)]

    # -- queries --------------------------------------------------------------------

    def owned_dataext(self, values, owners):
        wanted = {o.strip().upper() for o in owners}
        return [dict(v) for v in values if (v.get("OwnerID") or "0").upper() in wanted]

    def list_query(self, request, list_name, order, ret_tag_of, kind=None):
        """The records of a list (of one item kind) that a query asks for; a
        query by ListID or full name answers, for each, the first record in
        the list's order (sorted by `order`)."""
        owners = [c.text or "" for c in children_of(request, "OwnerID")]
        ids = [c.text or "" for c in children_of(request, "ListID")]
        names = [c.text or "" for c in children_of(request, "FullName")]
        found = []
        missing = []
        if ids or names:
            for list_id in ids:
                record = self.first(list_name, "id", list_id, order, kind)
                if record is None:
                    # An object ID that names nothing is an error, not a warning.
                    raise not_found(list_id)
                found.append(record)
            for name in names:
                record = self.first(list_name, "name", name.lower(), order, kind)
                (found.append(record) if record else missing.append(name))
        else:
            records = sorted((r for r in self.state[list_name] if kind is None or r["_kind"] == kind),
                             key=order)
            found = self.filter_records(request, records)
        rets = [(ret_tag_of(r), self.answer_record(r, owners, request)) for r in found]
        if missing:
            return missing_element(missing[0]).status, rets
        if not rets:
            return NO_MATCH, []
        return OK, rets

    def filter_records(self, request, records):
        active = child_text(request, "ActiveStatus", "ActiveOnly")
        result = []
        start = self.date_value(child_text(request, "FromModifiedDate"), "FromModifiedDate")
        end = self.date_value(child_text(request, "ToModifiedDate"), "ToModifiedDate")
        name_filter = request.find("NameFilter")
        name_range = request.find("NameRangeFilter")
        for record in records:
            is_active = record.get("IsActive", "true") == "true"
            if active == "ActiveOnly" and not is_active or active == "InactiveOnly" and is_active:
                continue
            modified = parse_time(record.get("TimeModified", ""), self.zone)
            if start and (modified is None or modified < start):
                continue
            if end and (modified is None or modified > end):
                continue
            name = full_name_of(record).lower()
            if name_filter is not None:
                how = child_text(name_filter, "MatchCriterion", "StartsWith")
                text = child_text(name_filter, "Name", "").lower()
                if not {"StartsWith": name.startswith, "Contains": name.__contains__,
                        "EndsWith": name.endswith}.get(how, name.startswith)(text):
                    continue
            if name_range is not None:
                low = child_text(name_range, "FromName")
                high = child_text(name_range, "ToName")
                if low and name < low.lower() or high and name > high.lower():
                    continue
            result.append(record)
        limit = child_text(request, "MaxReturned")
        if limit and limit.strip().isdigit():
            result = result[:int(limit)]
        return result

    def date_value(self, text, field):
        """A date or time of a filter; one that does not exist is 3020."""
        if not text:
            return None
        moment = parse_time(text, self.zone)
        if moment is None:
            raise error(3020, 'There was an error when converting the date value "%s" in the '
                              'field "%s".' % (text, field))
        return moment

    def answer_record(self, record, owners, request=None):
        answer = with_real_shapes({k: copy.deepcopy(v) for k, v in record.items() if k != "DataExtRet"})
        answer["DataExtRet"] = self.owned_dataext(record.get("DataExtRet", []), owners)
        if request is not None:
            keep = [c.text for c in children_of(request, "IncludeRetElement")]
            if keep:
                answer = {k: v for k, v in answer.items() if k in keep or k.startswith("_")}
        return answer

    def first(self, list_name, key_name, key, order, kind):
        """The first record with this key in the order of `order` (then the list's)."""
        records = [r for r in self.candidates(list_name, key_name, key)
                   if kind is None or r["_kind"] == kind]
        return min(records, key=order) if records else None

    def do_CustomerQuery(self, request, version):
        return self.list_query(request, "customers", lambda r: full_name_of(r).lower(),
                               lambda r: "CustomerRet")

    def do_ItemQuery(self, request, version):
        # Kinds outside the table fail every item query, as sorting by kind does.
        for kind in self.indexes["items"].maps["kind"]:
            ITEM_KINDS.index(kind)
        return self.list_query(request, "items",
                               lambda r: (ITEM_KINDS.index(r["_kind"]), full_name_of(r).lower()),
                               lambda r: r["_kind"] + "Ret")

    def kind_query(self, kind):
        def handler(request, version):
            return self.list_query(request, "items", lambda r: full_name_of(r).lower(),
                                   lambda r: kind + "Ret", kind=kind)
        return handler

    def __getattr__(self, name):
        m = re.fullmatch(r"do_(Item\w+)Query", name)
        if m and m.group(1) in ITEM_KINDS:
            return self.kind_query(m.group(1))
        m = re.fullmatch(r"do_(Item\w+)Add", name)
        if m and m.group(1) in ITEM_KINDS:
            return lambda request, version: self.item_add(m.group(1), request)
        m = re.fullmatch(r"do_(Item\w+)Mod", name)
        if m and m.group(1) in ITEM_KINDS:
            return lambda request, version: self.item_mod(m.group(1), request)
        raise AttributeError(name)

    def simple_query(self, list_name, ret_tag):
        def handler(request, version):
            return self.list_query(request, list_name, lambda r: full_name_of(r).lower(),
                                   lambda r: r.get("_kind", ret_tag[:-3]) + "Ret")
        return handler

    def do_AccountQuery(self, request, version):
        return self.simple_query("accounts", "AccountRet")(request, version)

    def do_SalesRepQuery(self, request, version):
        return self.simple_query("sales_reps", "SalesRepRet")(request, version)

    def do_ShipMethodQuery(self, request, version):
        return self.simple_query("ship_methods", "ShipMethodRet")(request, version)

    def do_TermsQuery(self, request, version):
        return self.simple_query("terms", "StandardTermsRet")(request, version)

    def do_PaymentMethodQuery(self, request, version):
        return self.simple_query("payment_methods", "PaymentMethodRet")(request, version)

    def do_SalesTaxCodeQuery(self, request, version):
        return self.simple_query("sales_tax_codes", "SalesTaxCodeRet")(request, version)

    # -- simple list adds ----------------------------------------------------------

    def simple_add(self, request, add_tag, list_name, kind):
        element = request.find(add_tag)
        record = {"_kind": kind} if kind else {}
        self.take_fields(element, request.tag + "/" + add_tag, record, kind or list_name)
        record.setdefault("IsActive", "true")
        self.check_name_free(list_name, record["Name"])
        stamp = self.touch(record, new=True)
        record["ListID"] = self.new_list_id(stamp)
        self.state[list_name].append(record)
        return OK, [((kind or add_tag[:-3]) + "Ret", self.answer_record(record, []))]

    def do_ShipMethodAdd(self, request, version):
        return self.simple_add(request, "ShipMethodAdd", "ship_methods", None)

    def do_PaymentMethodAdd(self, request, version):
        return self.simple_add(request, "PaymentMethodAdd", "payment_methods", None)

    def do_StandardTermsAdd(self, request, version):
        return self.simple_add(request, "StandardTermsAdd", "terms", "StandardTerms")

    # -- customers -------------------------------------------------------------------

    def do_CustomerAdd(self, request, version):
        element = request.find("CustomerAdd")
        record = {}
        self.take_fields(element, "CustomerAddRq/CustomerAdd", record, "Customer",
                         skip=("ParentRef",))
        record.setdefault("IsActive", "true")
        self.place_in_tree("customers", record, element.find("ParentRef"), "Customer")
        real_defaults("customers", record)
        stamp = self.touch(record, new=True)
        record["ListID"] = self.new_list_id(stamp)
        self.state["customers"].append(record)
        return OK, [("CustomerRet", self.answer_record(record, []))]

    def place_in_tree(self, list_name, record, parent_element, where, own=None):
        """Sets FullName, ParentRef and Sublevel from the name and parent."""
        parent = None
        if parent_element is not None:
            value = element_value(parent_element)
            if ref_given(value):
                try:
                    ref = self.resolve_ref("ParentRef", value, where, list_name=list_name)
                except RequestError:
                    raise bad_parent((value.get("ListID") or "").strip() or value.get("FullName"),
                                     PARENT_LISTS.get(list_name, where))
                parent = self.find(list_name, list_id=ref["ListID"])
                if parent is own and own is not None:
                    raise error(3180, 'There was an error when saving a %s list, element '
                                      '"%s".  QuickBooks error message: An element cannot '
                                      'be its own parent.' % (where, record.get("Name")))
        elif record.get("ParentRef"):
            parent = self.find(list_name, list_id=record["ParentRef"]["ListID"])
        if parent is not None:
            record["ParentRef"] = {"ListID": parent["ListID"], "FullName": full_name_of(parent)}
            record["FullName"] = full_name_of(parent) + ":" + record["Name"]
            record["Sublevel"] = str(int(parent.get("Sublevel", "0")) + 1)
        else:
            record.pop("ParentRef", None)
            record["FullName"] = record["Name"]
            record["Sublevel"] = "0"
        self.check_name_free(list_name, record["FullName"], own=own)

    def rename_children(self, list_name, parent):
        for record in self.candidates(list_name, "parent", parent["ListID"]):
            ref = record.get("ParentRef")
            if ref and ref.get("ListID") == parent["ListID"]:
                self.changing(record)
                ref["FullName"] = full_name_of(parent)
                record["FullName"] = full_name_of(parent) + ":" + record["Name"]
                record["Sublevel"] = str(int(parent.get("Sublevel", "0")) + 1)
                self.rename_children(list_name, record)

    def modify_target(self, list_name, element, kind=None):
        list_id = child_text(element, "ListID")
        record = self.find(list_name, list_id=list_id)
        if record is None or (kind and record.get("_kind") != kind):
            raise not_found(list_id)
        sequence = child_text(element, "EditSequence")
        if sequence != record.get("EditSequence"):
            raise stale(sequence)
        self.changing(record)
        return record

    def do_CustomerMod(self, request, version):
        element = request.find("CustomerMod")
        record = self.modify_target("customers", element)
        self.take_fields(element, "CustomerModRq/CustomerMod", record, "Customer",
                         skip=("ListID", "EditSequence", "ParentRef"))
        self.place_in_tree("customers", record, element.find("ParentRef"), "Customer",
                           own=record)
        self.rename_children("customers", record)
        self.touch(record)
        return OK, [("CustomerRet", self.answer_record(record, []))]

    # -- items -------------------------------------------------------------------------

    def item_add(self, kind, request):
        add_tag = kind + "Add"
        element = request.find(add_tag)
        record = {"_kind": kind}
        self.take_fields(element, request.tag + "/" + add_tag, record, "Item",
                         skip=("ParentRef", "TotalValue", "InventoryDate", "ItemGroupLine",
                               "ItemInventoryAssemblyLine"))
        record.setdefault("IsActive", "true")
        if kind == "ItemNonInventory" or kind in ("ItemOtherCharge", "ItemService"):
            if "SalesOrPurchase" in record and "SalesAndPurchase" in record:
                raise error(3180, 'There was an error when saving a %s list, element "%s".  '
                                  'QuickBooks error message: Only one of SalesOrPurchase and '
                                  'SalesAndPurchase may be given.' % (kind[4:], record["Name"]))
        self.take_lines(kind, element, record)
        if kind == "ItemInventory":
            on_hand = Decimal(record.get("QuantityOnHand", "0"))
            total = element.find("TotalValue")
            if total is not None and on_hand:
                record["AverageCost"] = money(Decimal(total.text or "0") / on_hand)
            else:
                record["AverageCost"] = record.get("PurchaseCost", "0.00")
            record.setdefault("QuantityOnHand", "0")
            record.setdefault("QuantityOnOrder", "0")
            record.setdefault("QuantityOnSalesOrder", "0")
        self.place_in_tree("items", record, element.find("ParentRef"), "Item")
        stamp = self.touch(record, new=True)
        record["ListID"] = self.new_list_id(stamp)
        self.state["items"].append(record)
        return OK, [(kind + "Ret", self.answer_record(record, []))]

    def take_lines(self, kind, element, record):
        line_tag = {"ItemGroup": "ItemGroupLine",
                    "ItemInventoryAssembly": "ItemInventoryAssemblyLine"}.get(kind)
        if not line_tag:
            return
        lines = children_of(element, line_tag)
        if not lines and element.find("ClearItemsInGroup") is None:
            return
        kept = []
        for line in lines:
            value = element_value(line)
            entry = {}
            for tag in ("ItemRef", "ItemInventoryRef"):
                if tag in value and ref_given(value[tag]):
                    entry[tag] = self.resolve_ref(tag, value[tag], "Item")
            entry["Quantity"] = quantity(Decimal(value.get("Quantity", "1") or "1"))
            kept.append(entry)
        record[line_tag] = kept

    def item_mod(self, kind, request):
        mod_tag = kind + "Mod"
        element = request.find(mod_tag)
        record = self.modify_target("items", element, kind)
        blocks = {"SalesOrPurchaseMod": "SalesOrPurchase",
                  "SalesAndPurchaseMod": "SalesAndPurchase"}
        for block_tag, kept_as in blocks.items():
            block = element.find(block_tag)
            if block is None:
                continue
            other = "SalesAndPurchase" if kept_as == "SalesOrPurchase" else "SalesOrPurchase"
            if other in record:
                raise error(3170, 'There was an error when modifying a %s list, element '
                                  '"%s".  QuickBooks error message: The item\'s %s information '
                                  'cannot be modified with %s.' % (
                                      kind[4:], full_name_of(record), other, block_tag))
        self.take_fields(element, request.tag + "/" + mod_tag, record, "Item",
                         skip=("ListID", "EditSequence", "ParentRef", "ItemGroupLine",
                               "ItemInventoryAssemblyLine", "ClearItemsInGroup",
                               "ForceUOMChange", "SalesOrPurchaseMod", "SalesAndPurchaseMod"))
        for block_tag, kept_as in blocks.items():
            block = element.find(block_tag)
            if block is not None:
                target = dict(record.get(kept_as, {}))
                self.take_fields(block, request.tag + "/" + mod_tag + "/" + block_tag, target,
                                 "Item")
                record[kept_as] = target
        self.take_lines(kind, element, record)
        self.place_in_tree("items", record, element.find("ParentRef"), "Item", own=record)
        self.rename_children("items", record)
        self.touch(record)
        return OK, [(kind + "Ret", self.answer_record(record, []))]

    # -- transactions -------------------------------------------------------------------

    def txn_add(self, kind, request):
        add_tag = kind + "Add"
        element = request.find(add_tag)
        record = {}
        line_tags = (kind + "LineAdd", kind + "LineGroupAdd")
        self.take_fields(element, request.tag + "/" + add_tag, record, kind,
                         skip=line_tags)
        if not ref_given(record.get("CustomerRef")):
            raise bad_reference("Customer", "", kind)
        customer = self.find("customers", list_id=record["CustomerRef"]["ListID"])
        record.setdefault("TxnDate", datetime.datetime.now(self.zone).strftime("%Y-%m-%d"))
        if parse_time(record["TxnDate"], self.zone) is None:
            raise error(3020, 'There was an error when converting the date value "%s" in the '
                              'field "TxnDate".' % record["TxnDate"])
        if "BillAddress" not in record and customer.get("BillAddress"):
            record["BillAddress"] = dict(customer["BillAddress"])
        record.setdefault("TemplateRef", dict(TEMPLATES[kind]))
        if "CustomerSalesTaxCodeRef" not in record and customer.get("SalesTaxCodeRef"):
            record["CustomerSalesTaxCodeRef"] = dict(customer["SalesTaxCodeRef"])
        inherited = ("SalesRepRef", "ItemSalesTaxRef") if kind == "SalesReceipt" else \
            ("TermsRef", "SalesRepRef", "ItemSalesTaxRef")
        for tag in inherited:
            if tag not in record and customer.get(tag):
                record[tag] = dict(customer[tag])
        if kind == "Invoice" and "ARAccountRef" not in record:
            account = next((a for a in self.state["accounts"]
                            if a.get("AccountType") == "AccountsReceivable"), None)
            if account:
                record["ARAccountRef"] = {"ListID": account["ListID"],
                                          "FullName": full_name_of(account)}
        if kind == "SalesReceipt" and "DepositToAccountRef" not in record:
            account = next((a for a in self.state["accounts"]
                            if a.get("SpecialAccountType") == "UndepositedFunds"), None)
            if account:
                record["DepositToAccountRef"] = {"ListID": account["ListID"],
                                                 "FullName": full_name_of(account)}
        if kind == "Invoice" and "TermsRef" in record:
            terms = self.find("terms", list_id=record["TermsRef"]["ListID"])
            due = parse_time(record["TxnDate"], self.zone)
            if terms and terms.get("StdDueDays"):
                due = due + datetime.timedelta(days=int(Decimal(terms["StdDueDays"])))
            record["DueDate"] = due.strftime("%Y-%m-%d")
        lines = []
        subtotal = Decimal("0")
        taxable = Decimal("0")
        for line in element:
            if line.tag == kind + "LineAdd":
                entry = self.txn_line(kind, line, kind + " line")
                lines.append([kind + "LineRet", entry])
            elif line.tag == kind + "LineGroupAdd":
                entry = self.txn_group_line(kind, line)
                lines.append([kind + "LineGroupRet", entry])
            else:
                continue
            for amount, is_taxable in self.line_amounts(lines[-1]):
                subtotal += amount
                if is_taxable:
                    taxable += amount
        rate = Decimal("0")
        if "ItemSalesTaxRef" in record:
            tax_item = self.find("items", list_id=record["ItemSalesTaxRef"]["ListID"])
            if tax_item is None or tax_item["_kind"] not in ("ItemSalesTax", "ItemSalesTaxGroup"):
                raise bad_reference("Item", record["ItemSalesTaxRef"]["ListID"], kind)
            rate = Decimal(tax_item.get("TaxRate", "0") or "0")
        tax = (taxable * rate / 100).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
        record["Subtotal"] = money(subtotal)
        if "ItemSalesTaxRef" in record:
            record["SalesTaxPercentage"] = percent(rate)
        record["SalesTaxTotal"] = money(tax)
        total = money(subtotal + tax)
        if kind == "Invoice":
            record["AppliedAmount"] = "0.00"
            record["BalanceRemaining"] = total
            record["IsPaid"] = "false"
        else:
            record["TotalAmount"] = total
        if kind == "SalesOrder":
            record["IsManuallyClosed"] = "false"
            record["IsFullyInvoiced"] = "false"
        record.setdefault("IsToBePrinted", "false")
        record.setdefault("IsToBeEmailed", "false")
        record.setdefault("ShipDate", record["TxnDate"])
        if kind == "Invoice":
            record.setdefault("IsPending", "false")
            record.setdefault("IsFinanceCharge", "false")
        record["_lines"] = lines
        moment_stamp = self.touch(record, new=True)
        record["TxnID"] = self.new_txn_id(moment_stamp)
        # A line's TxnLineID carries its transaction's stamp.
        for _, line in lines:
            for entry in [line] + line.get(kind + "LineRet", []):
                entry["TxnLineID"] = "%s-%d" % (entry["TxnLineID"].split("-")[0], moment_stamp)
        self.state["counters"]["txn_number"] += 1
        record["TxnNumber"] = str(self.state["counters"]["txn_number"])
        self.state[TXN_LISTS[kind]].append(record)
        if record.get("IsPending") != "true":
            self.book(kind, record, customer)
        return OK, [(kind + "Ret", self.answer_record(record, []))]

    def book(self, kind, record, customer):
        """What a transaction does to the lists: an invoice adds to what the
        customer (and every customer above a job) owes; invoices and sales
        receipts take sold inventory off hand, sales orders put it on order.
        The items' and customers' EditSequence and TimeModified stay."""
        if kind == "Invoice":
            amount = Decimal(record["BalanceRemaining"])
            self.changing(customer)
            customer["Balance"] = money(Decimal(customer.get("Balance", "0")) + amount)
            owner = customer
            while owner is not None:
                self.changing(owner)
                owner["TotalBalance"] = money(Decimal(owner.get("TotalBalance", "0")) + amount)
                parent = owner.get("ParentRef")
                owner = self.find("customers", list_id=parent["ListID"]) if parent else None
        field = "QuantityOnSalesOrder" if kind == "SalesOrder" else "QuantityOnHand"
        sign = 1 if kind == "SalesOrder" else -1
        for line_tag, line in record["_lines"]:
            inner = line.get(kind + "LineRet") if line_tag.endswith("GroupRet") else [line]
            for entry in inner or []:
                item = self.find("items", list_id=entry["ItemRef"]["ListID"]) \
                    if entry.get("ItemRef") else None
                if item is None or item["_kind"] not in ("ItemInventory", "ItemInventoryAssembly"):
                    continue
                count = Decimal(entry.get("Quantity", "1"))
                self.changing(item)
                item[field] = quantity(Decimal(item.get(field, "0")) + sign * count)

    def line_amounts(self, line):
        tag, entry = line
        if tag.endswith("LineGroupRet"):
            for inner in entry.get(tag.replace("LineGroupRet", "LineRet"), []):
                yield from self.line_amounts([tag.replace("LineGroupRet", "LineRet"), inner])
            return
        code = entry.get("SalesTaxCodeRef")
        taxable = False
        if code:
            tax_code = self.find("sales_tax_codes", list_id=code["ListID"])
            taxable = bool(tax_code and tax_code.get("IsTaxable") == "true")
        yield Decimal(entry.get("Amount", "0")), taxable

    def next_line_id(self):
        counters = self.state["counters"]
        counters["txn"] += 1
        return "%X-%d" % (counters["txn"], counters["last_stamp"])

    def txn_line(self, kind, line, where):
        value = element_value(line)
        entry = {"TxnLineID": self.next_line_id()}
        item = None
        if ref_given(value.get("ItemRef")):
            entry["ItemRef"] = self.resolve_ref("ItemRef", value["ItemRef"], where)
            item = self.find("items", list_id=entry["ItemRef"]["ListID"])
            if item["_kind"] in ("ItemGroup", "ItemFixedAsset"):
                raise bad_reference("Item", full_name_of(item), where)
        path = "%sAddRq/%sAdd/%sLineAdd/" % (kind, kind, kind)
        for tag in ("Desc", "Quantity", "Rate", "RatePercent", "Amount", "ServiceDate"):
            if tag in value and value[tag] != "":
                entry[tag] = self.field_value(path + tag, tag, value[tag])
        if item is None and any((value.get(tag) or "").strip()
                                for tag in ("Quantity", "Rate", "RatePercent", "Amount")):
            # Only a description line may go without an item.
            raise error(3180, 'There was an error when saving a %s.  QuickBooks error message: '
                              'A line with an amount, quantity or rate must name an item.' % kind)
        if ref_given(value.get("SalesTaxCodeRef")):
            entry["SalesTaxCodeRef"] = self.resolve_ref("SalesTaxCodeRef",
                                                        value["SalesTaxCodeRef"], where)
        if item is not None:
            entry.setdefault("Desc", item_description(item))
            if "SalesTaxCodeRef" not in entry and item.get("SalesTaxCodeRef"):
                entry["SalesTaxCodeRef"] = dict(item["SalesTaxCodeRef"])
            price = item_price(item)
            if "Rate" not in entry and "Amount" not in entry and price is not None:
                entry["Rate"] = price
        q = Decimal(entry.get("Quantity", "1"))
        if "Amount" not in entry:
            if "Rate" in entry:
                entry["Amount"] = money(q * Decimal(entry["Rate"]))
            else:
                entry["Amount"] = "0.00"
        elif "Rate" not in entry and "Quantity" in entry and q:
            entry["Rate"] = money(Decimal(entry["Amount"]) / q)
        if entry.get("Desc") is None:
            entry.pop("Desc", None)
        return entry

    def txn_group_line(self, kind, line):
        value = element_value(line)
        where = kind + " line"
        if not ref_given(value.get("ItemGroupRef")):
            raise error(3110, 'There is a missing element: "ItemGroupRef".')
        ref = self.resolve_ref("ItemGroupRef", value["ItemGroupRef"], where)
        group = self.find("items", list_id=ref["ListID"])
        if group["_kind"] != "ItemGroup":
            raise bad_reference("Item", full_name_of(group), where)
        count = Decimal(value.get("Quantity") or "1")
        entry = {"TxnLineID": self.next_line_id(), "ItemGroupRef": ref,
                 "Desc": value.get("Desc") or group.get("ItemDesc", ""),
                 "Quantity": quantity(count),
                 "IsPrintItemsInGroup": group.get("IsPrintItemsInGroup", "false")}
        inner_tag = kind + "LineRet"
        inner = []
        total = Decimal("0")
        # A group line expands into its components, each for the group's quantity.
        for component in group.get("ItemGroupLine", []):
            if not component.get("ItemRef"):
                continue
            item = self.find("items", list_id=component["ItemRef"]["ListID"])
            if item is None:
                continue
            q = Decimal(component.get("Quantity", "1")) * count
            sub = {"TxnLineID": self.next_line_id(),
                   "ItemRef": {"ListID": item["ListID"], "FullName": full_name_of(item)},
                   "Desc": item_description(item) or None, "Quantity": quantity(q)}
            price = item_price(item)
            if price is not None:
                sub["Rate"] = price
                sub["Amount"] = money(q * Decimal(price))
            else:
                sub["Amount"] = "0.00"
            if item.get("SalesTaxCodeRef"):
                sub["SalesTaxCodeRef"] = dict(item["SalesTaxCodeRef"])
            if sub["Desc"] is None:
                del sub["Desc"]
            total += Decimal(sub["Amount"])
            inner.append(sub)
        entry["TotalAmount"] = money(total)
        entry[inner_tag] = inner
        return entry

    def do_InvoiceAdd(self, request, version):
        return self.txn_add("Invoice", request)

    def do_SalesReceiptAdd(self, request, version):
        return self.txn_add("SalesReceipt", request)

    def do_SalesOrderAdd(self, request, version):
        return self.txn_add("SalesOrder", request)

    def txn_query(self, kind, request):
        list_name = TXN_LISTS[kind]
        records = self.state[list_name]
        owners = [c.text or "" for c in children_of(request, "OwnerID")]
        with_lines = child_text(request, "IncludeLineItems", "false").strip().lower() in ("1", "true")
        ids = [c.text or "" for c in children_of(request, "TxnID")]
        refs = [c.text or "" for c in children_of(request, "RefNumber")]
        exact = child_text(request, "RefNumberCaseSensitive") is not None
        found, missing = [], []
        if ids or refs:
            for txn_id in ids:
                match = self.candidates(list_name, "txn", txn_id)
                if not match:
                    raise not_found(txn_id)
                found += match
            for ref in refs:
                match = [r for r in self.candidates(list_name, "ref", ref.lower())
                         if not exact or r.get("RefNumber", "") == ref]
                found += match
                if not match:
                    missing.append(ref)
        else:
            found = self.filter_txns(request, records)
        rets = []
        for record in found:
            answer = self.answer_record(record, owners, request)
            if not with_lines:
                answer.pop("_lines", None)
            rets.append((kind + "Ret", answer))
        if missing:
            return missing_element(missing[0]).status, rets
        if not rets:
            return NO_MATCH, []
        return OK, rets

    def filter_txns(self, request, records):
        result = []
        modified = request.find("ModifiedDateRangeFilter")
        dates = request.find("TxnDateRangeFilter")
        entity = request.find("EntityFilter")
        ref_filter = request.find("RefNumberFilter")
        bounds = {}
        for block, names in ((modified, ("FromModifiedDate", "ToModifiedDate")),
                             (dates, ("FromTxnDate", "ToTxnDate"))):
            for name in names:
                bounds[name] = self.date_value(child_text(block, name) if block is not None else None,
                                               name)
        for record in records:
            if modified is not None:
                moment = parse_time(record["TimeModified"], self.zone)
                low = bounds["FromModifiedDate"]
                high = bounds["ToModifiedDate"]
                if low and moment < low or high and moment > high:
                    continue
            if dates is not None:
                day = record.get("TxnDate", "")
                low = child_text(dates, "FromTxnDate")
                high = child_text(dates, "ToTxnDate")
                if low and day < low or high and day > high:
                    continue
            if entity is not None:
                ref = record.get("CustomerRef", {})
                ids = [c.text for c in children_of(entity, "ListID")]
                names = [(c.text or "").lower() for c in children_of(entity, "FullName")]
                if ids and ref.get("ListID") not in ids or \
                        names and ref.get("FullName", "").lower() not in names:
                    continue
            if ref_filter is not None:
                how = child_text(ref_filter, "MatchCriterion", "StartsWith")
                text = child_text(ref_filter, "RefNumber", "").lower()
                ref = record.get("RefNumber", "").lower()
                if not {"StartsWith": ref.startswith, "Contains": ref.__contains__,
                        "EndsWith": ref.endswith}.get(how, ref.startswith)(text):
                    continue
            result.append(record)
        limit = child_text(request, "MaxReturned")
        if limit and limit.strip().isdigit():
            result = result[:int(limit)]
        return result

    def do_InvoiceQuery(self, request, version):
        return self.txn_query("Invoice", request)

    def do_SalesReceiptQuery(self, request, version):
        return self.txn_query("SalesReceipt", request)

    def do_SalesOrderQuery(self, request, version):
        return self.txn_query("SalesOrder", request)

    # -- custom fields -------------------------------------------------------------------

    def find_def(self, owner, name):
        for definition in self.state["data_ext_defs"]:
            if definition["OwnerID"].upper() == owner.upper() and \
                    definition["DataExtName"].lower() == name.lower():
                return definition
        return None

    def do_DataExtDefQuery(self, request, version):
        owners = {(c.text or "").upper() for c in children_of(request, "OwnerID")}
        objects = {c.text or "" for c in children_of(request, "AssignToObject")}
        rets = []
        for definition in self.state["data_ext_defs"]:
            if owners and definition["OwnerID"].upper() not in owners:
                continue
            if objects and not objects & set(definition.get("AssignToObject", [])):
                continue
            rets.append(("DataExtDefRet", copy.deepcopy(definition)))
        return (OK if rets else NO_MATCH), rets

    def do_DataExtDefAdd(self, request, version):
        element = request.find("DataExtDefAdd")
        owner = child_text(element, "OwnerID")
        name = child_text(element, "DataExtName")
        if len(name) > 31:
            raise too_long(name, "DataExtName")
        if self.find_def(owner, name):
            raise name_in_use(name)
        self.state["counters"]["data_ext"] += 1
        definition = {"OwnerID": owner, "DataExtID": str(self.state["counters"]["data_ext"]),
                      "DataExtName": name, "DataExtType": child_text(element, "DataExtType"),
                      "AssignToObject": [c.text or "" for c in children_of(element, "AssignToObject")]}
        self.state["data_ext_defs"].append(definition)
        return OK, [("DataExtDefRet", copy.deepcopy(definition))]

    def do_DataExtDefMod(self, request, version):
        element = request.find("DataExtDefMod")
        owner = child_text(element, "OwnerID")
        name = child_text(element, "DataExtName")
        definition = self.find_def(owner, name)
        if definition is None:
            raise not_found(name)
        new_name = child_text(element, "DataExtNewName")
        if new_name is not None:
            if len(new_name) > 31:
                raise too_long(new_name, "DataExtNewName")
            other = self.find_def(owner, new_name)
            if other is not None and other is not definition:
                raise name_in_use(new_name)
            # The values keep their definition under its new name.
            for values in self.all_dataext_holders():
                for value in values:
                    if value.get("OwnerID", "0").upper() == owner.upper() and \
                            value["DataExtName"].lower() == name.lower():
                        value["DataExtName"] = new_name
            definition["DataExtName"] = new_name
        assigned = definition.setdefault("AssignToObject", [])
        for c in children_of(element, "AssignToObject"):
            if (c.text or "") not in assigned:
                assigned.append(c.text or "")
        for c in children_of(element, "RemoveFromObject"):
            if (c.text or "") in assigned:
                assigned.remove(c.text or "")
        return OK, [("DataExtDefRet", copy.deepcopy(definition))]

    def all_dataext_holders(self):
        for list_name in LISTS + tuple(TXN_LISTS.values()):
            for record in self.state[list_name]:
                yield record.setdefault("DataExtRet", [])
        yield self.state["company"].setdefault("DataExtRet", [])

    def dataext_target(self, element):
        """The record a DataExtAdd/Mod/Del names, and its object type."""
        list_type = child_text(element, "ListDataExtType")
        txn_type = child_text(element, "TxnDataExtType")
        other_type = child_text(element, "OtherDataExtType")
        if list_type is not None:
            list_name = LIST_DATAEXT_TYPES.get(list_type)
            ref = element_value(element.find("ListObjRef")) if element.find("ListObjRef") is not None else {}
            ident = (ref.get("ListID") or "").strip() if isinstance(ref, dict) else ""
            name = (ref.get("FullName") or "").strip() if isinstance(ref, dict) else ""
            record = None
            if list_name:
                record = self.find(list_name, list_id=ident) if ident else \
                    self.find(list_name, full_name=name) if name else None
            if record is None:
                raise not_found(ident or name)
            if list_type == "Item":
                return record, "Item"
            return record, list_type
        if txn_type is not None:
            txn_id = child_text(element, "TxnID", "")
            list_name = TXN_LISTS.get(txn_type)
            record = None
            if list_name:
                record = next(iter(self.candidates(list_name, "txn", txn_id)), None)
            if record is None:
                raise not_found(txn_id)
            return record, txn_type
        if other_type == "Company":
            return self.state["company"], "Company"
        raise error(3110, 'There is a missing element: "ListDataExtType".')

    def dataext_common(self, element):
        owner = child_text(element, "OwnerID")
        name = child_text(element, "DataExtName")
        record, object_type = self.dataext_target(element)
        definition = self.find_def(owner, name)
        if definition is None or object_type not in definition.get("AssignToObject", []) and \
                owner != "0":
            raise not_found(name)
        self.changing(record)
        values = record.setdefault("DataExtRet", [])
        existing = next((v for v in values if v.get("OwnerID", "0").upper() == owner.upper()
                         and v["DataExtName"].lower() == name.lower()), None)
        return owner, definition, record, values, existing

    def dataext_value(self, element, owner):
        value = child_text(element, "DataExtValue", "")
        # Public custom fields hold 30 characters; the program's own hold what their type does.
        if owner == "0" and len(value) > 30:
            raise too_long(value, "DataExtValue")
        return value

    def touch_owner(self, record):
        if record is self.state["company"]:
            return
        moment, _ = self.now()
        record["TimeModified"] = format_time(moment)

    def do_DataExtAdd(self, request, version):
        element = request.find("DataExtAdd")
        owner, definition, record, values, existing = self.dataext_common(element)
        value = self.dataext_value(element, owner)
        if existing is not None:
            raise name_in_use(definition["DataExtName"])
        entry = {"OwnerID": owner, "DataExtName": definition["DataExtName"],
                 "DataExtType": definition["DataExtType"], "DataExtValue": value}
        values.append(entry)
        self.touch_owner(record)
        return OK, [("DataExtRet", dict(entry))]

    def do_DataExtMod(self, request, version):
        element = request.find("DataExtMod")
        owner, definition, record, values, existing = self.dataext_common(element)
        value = self.dataext_value(element, owner)
        if existing is None:
            raise not_found(definition["DataExtName"])
        existing["DataExtValue"] = value
        self.touch_owner(record)
        return OK, [("DataExtRet", dict(existing))]

    def do_DataExtDel(self, request, version):
        element = request.find("DataExtDel")
        owner, definition, record, values, existing = self.dataext_common(element)
        if existing is None:
            raise not_found(definition["DataExtName"])
        values.remove(existing)
        self.touch_owner(record)
        moment, _ = self.now()
        return OK, [("DataExtDelRet", {"OwnerID": owner, "DataExtName": existing["DataExtName"],
                                       "ListDataExtType": child_text(element, "ListDataExtType"),
                                       "ListObjRef": element_value(element.find("ListObjRef"))
                                       if element.find("ListObjRef") is not None else None,
                                       "TxnDataExtType": child_text(element, "TxnDataExtType"),
                                       "TxnID": child_text(element, "TxnID"),
                                       "TimeDeleted": format_time(moment)})]

    # -- subscriptions ------------------------------------------------------------------

    def do_UIExtensionSubscriptionAdd(self, request, version):
        element = request.find("UIExtensionSubscriptionAdd")
        subscriber = child_text(element, "SubscriberID")
        for s in self.state["subscriptions"]:
            if s["SubscriberID"].upper() == subscriber.upper() and s["Type"] == "UIExtension":
                raise error(3180, 'There was an error when saving a UIExtension subscription '
                                  '"%s".  QuickBooks error message: The subscriber already has '
                                  'a subscription of this type.' % subscriber)
        moment, _ = self.now()
        entry = {"Type": "UIExtension", "SubscriberID": subscriber,
                 "TimeCreated": format_time(moment),
                 "COMCallbackInfo": element_value(element.find("COMCallbackInfo")),
                 "MenuExtensionSubscription": element_value(element.find("MenuExtensionSubscription"))}
        self.state["subscriptions"].append(entry)
        return OK, [("UIExtensionSubscriptionRet", {k: v for k, v in entry.items() if k != "Type"})]

    def do_SubscriptionDel(self, request, version):
        subscriber = child_text(request, "SubscriberID")
        kind = child_text(request, "SubscriptionType")
        for s in self.state["subscriptions"]:
            if s["SubscriberID"].upper() == subscriber.upper() and s["Type"] == kind:
                self.state["subscriptions"].remove(s)
                return OK, []
        raise not_found(subscriber)

    def do_UIExtensionSubscriptionQuery(self, request, version):
        subscriber = child_text(request, "SubscriberID")
        rets = []
        for s in self.state["subscriptions"]:
            if s["SubscriberID"].upper() == subscriber.upper() and s["Type"] == "UIExtension":
                rets.append(("UIExtensionSubscriptionRet",
                             {k: v for k, v in s.items() if k != "Type"}))
        if not rets:
            raise missing_element(subscriber)
        return OK, rets


def item_description(item):
    for block in ("SalesOrPurchase", "SalesAndPurchase"):
        if block in item:
            return item[block].get("Desc" if block == "SalesOrPurchase" else "SalesDesc")
    return item.get("SalesDesc") or item.get("ItemDesc")


def item_price(item):
    if "SalesOrPurchase" in item:
        return item["SalesOrPurchase"].get("Price")
    if "SalesAndPurchase" in item:
        return item["SalesAndPurchase"].get("SalesPrice")
    return item.get("SalesPrice")


def full_name_of(record):
    return record.get("FullName") or record.get("Name") or record.get("Initial") or ""


# -- state ---------------------------------------------------------------------------

def normalize_state(state):
    """Fills what a fixture leaves out: defaults, identifiers, times, full names,
    references by name. A fixture can name references by FullName only."""
    state = copy.deepcopy(state or {})
    host = dict(DEFAULT_HOST)
    host.update(state.get("host", {}))
    state["host"] = host
    state.setdefault("utc_offset", "local")
    state.setdefault("company_file", "")
    state.setdefault("clock", None)
    state.setdefault("company", {"CompanyName": "Sample Company"})
    for name in LISTS + tuple(TXN_LISTS.values()) + ("data_ext_defs", "subscriptions", "faults"):
        state.setdefault(name, [])
    counters = state.setdefault("counters", {})
    counters.setdefault("list", 0x80000100)
    counters.setdefault("txn", 0x1000)
    counters.setdefault("txn_number", 0)
    counters.setdefault("data_ext", 0)
    counters.setdefault("last_stamp", 0)
    zone = parse_offset(state["utc_offset"])
    base = datetime.datetime(2024, 1, 2, 9, 0, 0, tzinfo=zone)
    stamp = int(base.timestamp())
    kinds = {"items": None, "terms": "StandardTerms"}
    for list_name in LISTS:
        for record in state[list_name]:
            if list_name in kinds and "_kind" not in record:
                record["_kind"] = kinds[list_name] or "ItemInventory"
            if "ListID" not in record:
                counters["list"] += 1
                record["ListID"] = "%08X-%d" % (counters["list"], stamp)
            record.setdefault("TimeCreated", format_time(base))
            record.setdefault("TimeModified", record["TimeCreated"])
            # A record last changed at another time holds another
            # EditSequence, as every change in QuickBooks gives it one.
            record.setdefault("EditSequence", str(_stamp_of(record["TimeModified"], zone, stamp)))
            record.setdefault("IsActive", "true")
    for list_name in LISTS:
        for record in state[list_name]:
            if list_name in ("customers", "items", "accounts") and record.get("_kind") != "ItemGroup":
                _fill_full_name(state, list_name, record)
    targets = _RefTargets(state)
    for list_name in LISTS + tuple(TXN_LISTS.values()):
        for record in state[list_name]:
            _fill_refs(targets, record)
    for kind, list_name in TXN_LISTS.items():
        for record in state[list_name]:
            if "TxnID" not in record:
                counters["txn"] += 1
                record["TxnID"] = "%X-%d" % (counters["txn"], stamp)
            record.setdefault("TimeCreated", format_time(base))
            record.setdefault("TimeModified", record["TimeCreated"])
            record.setdefault("EditSequence", str(stamp))
            record.setdefault("_lines", [])
    counters["last_stamp"] = max(counters["last_stamp"], stamp)
    for list_name in LISTS + tuple(TXN_LISTS.values()):
        _normalize_percentages(state[list_name])
        for record in state[list_name]:
            real_defaults(list_name, record)
    numbers = [int(r["TxnNumber"]) for n in TXN_LISTS.values() for r in state[n]
               if str(r.get("TxnNumber", "")).isdigit()]
    counters["txn_number"] = max([counters["txn_number"]] + numbers)
    for definition in state["data_ext_defs"]:
        if "DataExtID" not in definition:
            counters["data_ext"] += 1
            definition["DataExtID"] = str(counters["data_ext"])
        definition.setdefault("AssignToObject", [])
    return state


def _normalize_percentages(value):
    """Percentages of a fixture in QuickBooks' form: "7.5" and "10.0%" are 7.50 and 10.00."""
    if isinstance(value, list):
        for v in value:
            _normalize_percentages(v)
    elif isinstance(value, dict):
        for key, v in value.items():
            if key in PERCENT_FIELDS and isinstance(v, str) and v.strip():
                value[key] = percent(v)
            else:
                _normalize_percentages(v)


def _fill_full_name(state, list_name, record):
    if "FullName" in record and "Sublevel" in record:
        return
    parent = record.get("ParentRef")
    if parent:
        target = next((r for r in state[list_name]
                       if r.get("ListID") == parent.get("ListID") or
                       full_name_of(r) == parent.get("FullName")), None)
        if target is not None:
            _fill_full_name(state, list_name, target)
            record["ParentRef"] = {"ListID": target["ListID"], "FullName": full_name_of(target)}
            record["FullName"] = full_name_of(target) + ":" + record["Name"]
            record["Sublevel"] = str(int(target.get("Sublevel", "0")) + 1)
            return
    record.setdefault("FullName", record.get("Name", ""))
    record.setdefault("Sublevel", "0")


class _RefTargets:
    """The first record of a list (in its order) with a reference's ListID or
    full name; the lists' names and ListIDs are settled before references are
    filled, and filling them changes neither."""

    def __init__(self, state):
        self.state = state
        self.maps = {}

    def find(self, list_name, ref):
        if list_name not in self.maps:
            by_id, by_name = {}, {}
            for position, record in enumerate(self.state[list_name]):
                by_id.setdefault(record.get("ListID"), position)
                by_name.setdefault(full_name_of(record).lower(), position)
            self.maps[list_name] = by_id, by_name
        by_id, by_name = self.maps[list_name]
        hits = []
        if ref.get("ListID") and ref["ListID"] in by_id:
            hits.append(by_id[ref["ListID"]])
        if ref.get("FullName") and ref["FullName"].lower() in by_name:
            hits.append(by_name[ref["FullName"].lower()])
        return self.state[list_name][min(hits)] if hits else None


def _fill_refs(targets, value):
    if isinstance(value, list):
        for v in value:
            _fill_refs(targets, v)
        return
    if not isinstance(value, dict):
        return
    for key, v in value.items():
        if key.endswith("Ref") and isinstance(v, dict) and key in REF_TARGETS:
            target = targets.find(REF_TARGETS[key][0], v)
            if target is not None:
                value[key] = {"ListID": target["ListID"], "FullName": full_name_of(target)}
        elif key == "_lines":
            for pair in v:
                _fill_refs(targets, pair[1])
        else:
            _fill_refs(targets, v)


# -- the response text ----------------------------------------------------------------

def _escape(text):
    return (str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def _write(out, tag, value):
    if value is None or value == "" or value == [] or value == {}:
        return
    if isinstance(value, list):
        for v in value:
            _write(out, tag, v)
        return
    if not isinstance(value, dict):
        out.append("<%s>%s</%s>" % (tag, _escape(value), tag))
        return
    out.append("<%s>" % tag)
    order = RESPONSE_ORDER.get(tag)
    keys = [k for k in value if not k.startswith("_")]
    if order is None:
        names = keys
    else:
        names = [k for k in order if k in value or k.endswith("LineRet") and "_lines" in value]
    lines_written = False
    for name in names:
        if "_lines" in value and (name.endswith("LineRet") or name.endswith("LineGroupRet")):
            if not lines_written:
                for line_tag, line in value["_lines"]:
                    _write(out, line_tag, line)
                lines_written = True
            continue
        _write(out, name, value.get(name))
    out.append("</%s>" % tag)


# -- per-version shapes ----------------------------------------------------------------
#
# QuickBooks writes a record in the qbXML version of the request: only the
# elements that version has, in its order (the onscreen reference of that
# version, tools/qbxmlcheck), and from 11.0 on every element the schema
# requires, with QuickBooks' empty value when the record has none.

_REFERENCES = {}
REQUIRED_FROM = (11, 0)


def _qbxmlcheck():
    import sys
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qbxmlcheck")
    if folder not in sys.path:
        sys.path.insert(0, folder)
    import qbxmlcheck
    return qbxmlcheck


class Shapes:
    """The response shapes of one qbXML version: Rs element -> Ret element ->
    the reference element that lists its children."""

    def __init__(self, version):
        check = _qbxmlcheck()
        self.version = version
        self.key = check.version_key(version)
        _, reference = check.reference_for(version)
        self.rs = {}
        self.any = {}
        if reference is None:
            return
        for message_set in reference.children:
            if message_set.name != "QBXMLMsgsRs":
                continue
            for rs in message_set.children:
                self.rs.setdefault(rs.name, rs)
                for ret in rs.children:
                    self.any.setdefault(ret.name, ret)

    def ret(self, rs_tag, ret_tag):
        """The shape of a Ret element in this Rs, None when the version does not
        have it there, or False when the reference does not know the Rs."""
        rs = self.rs.get(rs_tag)
        if rs is None:
            return False
        for child in rs.children:
            if child.name == ret_tag:
                return child if self.has(child) else None
        return None

    def has(self, ref):
        return not ref.since or _qbxmlcheck().version_key(ref.since) <= self.key


def shapes_for(version):
    if version not in _REFERENCES:
        try:
            _REFERENCES[version] = Shapes(version)
        except Exception:           # no reference: the 13.0 order of RESPONSE_ORDER
            _REFERENCES[version] = None
    return _REFERENCES[version]


_KINDS = []


def _empty_value(ref):
    """What QuickBooks writes for a required simple element it has no value for."""
    if ref.values:
        return ref.values[0]
    if not _KINDS:
        check = _qbxmlcheck()
        _KINDS.append(check.ValueKinds(check.SCHEMA_DIR))
    bases = _KINDS[0].bases(ref.name)
    if "BOOLTYPE" in bases:
        return "false"
    if "AMTTYPE" in bases:
        return "0.00"
    if bases & {"INTTYPE", "QUANTYPE", "PRICETYPE", "PERCENTTYPE", "xsd:integer"}:
        return "0"
    return ""


def _write_shaped(out, ref, value, shapes):
    if isinstance(value, list):
        for v in value:
            _write_shaped(out, ref, v, shapes)
        return
    tag = ref.name
    if not isinstance(value, dict):
        if value is None:
            return
        out.append("<%s>%s</%s>" % (tag, _escape(value), tag))
        return
    if not ref.children:
        # The reference writes this block as a simple element: leave it out.
        return
    out.append("<%s>" % tag)
    lines_written = False
    required = shapes.key >= REQUIRED_FROM
    for child in ref.children:
        if not shapes.has(child):
            continue
        name = child.name
        if "_lines" in value and (name.endswith("LineRet") or name.endswith("LineGroupRet")):
            if not lines_written:
                lines_written = True
                for line_tag, line in value["_lines"]:
                    line_ref = next((c for c in ref.children if c.name == line_tag), None)
                    if line_ref is not None and shapes.has(line_ref):
                        _write_shaped(out, line_ref, line, shapes)
            continue
        v = value.get(name)
        if v is None or v == "" or v == [] or v == {}:
            if required and not child.opt and not child.in_or and child.leaf and v is None:
                out.append("<%s>%s</%s>" % (name, _escape(_empty_value(child)), name))
            continue
        _write_shaped(out, child, v, shapes)
    out.append("</%s>" % tag)


def render(answers, subscription=False, version=None):
    """The response document for the answers of one message, in the shapes
    of the message's qbXML version."""
    version = version or getattr(answers, "version", None) or "13.0"
    shapes = None if subscription else shapes_for(version)
    message_set = "QBXMLSubscriptionMsgsRs" if subscription else "QBXMLMsgsRs"
    out = ['<?xml version="1.0" ?>', "<QBXML>", "<%s>" % message_set]
    for rs_tag, request_id, status, rets in answers:
        attributes = ""
        if request_id is not None:
            attributes += ' requestID="%s"' % _escape(request_id)
        if status is not None:
            attributes += ' statusCode="%d" statusSeverity="%s" statusMessage="%s"' % (
                status[0], _escape(status[1]), _escape(status[2]))
        body = []
        for ret_tag, record in rets:
            ref = shapes.ret(rs_tag, ret_tag) if shapes is not None else False
            if ref is False:
                _write(body, ret_tag, record)
            elif ref is not None:
                _write_shaped(body, ref, record, shapes)
        if body:
            out.append("<%s%s>" % (rs_tag, attributes))
            out.extend(body)
            out.append("</%s>" % rs_tag)
        else:
            out.append("<%s%s />" % (rs_tag, attributes))
    out.append("</%s>" % message_set)
    out.append("</QBXML>")
    return "\n".join(out) + "\n"


class Answers(list):
    """The answers of one message, and the qbXML version they are written in."""

    def __init__(self, items=(), version=None):
        super().__init__(items)
        self.version = version


def matches(pattern, name):
    return pattern is None or fnmatch.fnmatchcase(name, pattern)
