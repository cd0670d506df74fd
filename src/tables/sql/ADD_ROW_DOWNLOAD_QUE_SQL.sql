INSERT INTO varndownloadQue (queue_name, queue_count, queue_url, queue_success, queue_date) VALUES (:queue_name, :queue_count, :queue_url, :queue_success, :queue_date)
