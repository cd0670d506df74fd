INSERT INTO varndownload (downloaded_file, download_url, download_success, download_date) VALUES (:downloaded_file, :download_url, :download_success, :download_date)
